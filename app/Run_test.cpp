// A document's run in the window: saving, what a failed save leaves, and
// quitting with unsaved changes, through the keys, on the dummy driver.

#include "app/Run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/Events.h"
#include "support/TempFolder.h"
#include "support/WindowFixture.h"

namespace sprout {
namespace {

using testing::keyEvent;
using testing::readFile;

// True for a folder as well as a file; a failed stat of whatever kind counts as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class RunTest : public testing::DummyWindowSuite {
 protected:
  void SetUp() override { testing::writeFile(path, kText); }

  // Builds the argument array main would get, program name first and a null pointer last. The
  // pointers are taken after the insertion, since a later change to the vector could move the
  // strings they point into.
  Start started(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "sprout");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return readCommandLine(static_cast<int>(arguments.size()), argv.data());
  }

  // Runs one frame after the events, and gives what it said.
  static std::string frameAfter(sprout::Run& run,
                                const std::vector<SDL_Event>& events) {
    // The event is copied because SDL_PushEvent takes a pointer to a non-const event. All of them
    // are queued before the frame, which then acts on them in this order.
    for (SDL_Event event : events) EXPECT_EQ(SDL_PushEvent(&event), 0);
    ::testing::internal::CaptureStderr();
    run.frame();
    return ::testing::internal::GetCapturedStderr();
  }

  // A note, one rule set that doubles each a, and the word a[a]a. Pressing 1 once should give
  // aa[aa]aa, with the note and the rule untouched.
  static constexpr const char* kText = "A note.\n{a:aa;}a[a]a\n";
  testing::TempFolder folder{"run_test"};
  std::string dir = folder.path();
  std::string path = folder.path("doc.txt");
};

TEST_F(RunTest, SavingWritesTheTextBackAndQuittingKeepsWhatIsNot) {
  sprout::Run run(screen, started({path}));
  ASSERT_NE(run.workbench(), nullptr);
  // Nothing is selected, so 1 rewrites the whole word, and s finds the changed document in the
  // same frame.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
  EXPECT_FALSE(run.workbench()->document().modified());

  // The second rewrite doubles the saved word again, to four a's in each place. That version goes
  // to the recovery file, while the document's own file keeps the two from the save.
  EXPECT_EQ(
      frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_q)}),
      "sprout: the unsaved changes are kept in '" + path + ".recovery'\n");
  EXPECT_TRUE(run.done());
  EXPECT_EQ(readFile(path + ".recovery"), "A note.\n{a:aa;}aaaa[aaaa]aaaa\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
}

TEST_F(RunTest, NothingUnsavedQuitsAtOnceAndWritesNothing) {
  sprout::Run run(screen, started({path}));
  // The undo brings back the text as it was read, so the document no longer counts as modified and
  // quitting skips the recovery file.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_u),
                             testing::typeEvent(SDL_QUIT)}),
            "");
  EXPECT_TRUE(run.done());
  EXPECT_FALSE(exists(path + ".recovery"));
  EXPECT_EQ(readFile(path), kText);
}

TEST_F(RunTest, AFailedSaveSaysWhyAndAFailedRecoveryKeepsTheWindowOpen) {
  sprout::Run run(screen, started({"--output", dir + "/none/out.txt", path}));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: cannot write '" + dir +
                "/none/out.txt': No such file or directory\n");
  // The failed save must leave the changes marked as unsaved, or the quit below would end at once
  // and lose them without a warning.
  EXPECT_TRUE(run.workbench()->document().modified());
  EXPECT_EQ(readFile(path), kText);

  // Beside a destination in a folder that does not exist, the recovery
  // file cannot be written either: the first quit warns, the second quits.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_q)}),
            "sprout: cannot keep the unsaved changes: cannot write '" + dir +
                "/none/out.txt.recovery': No such file or directory; s saves "
                "them, quitting again loses them\n");
  EXPECT_FALSE(run.done());
  // Escape asks for the same thing as q. After the warning it ends the run without another attempt
  // to keep the changes, hence the empty output.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_ESCAPE)}), "");
  EXPECT_TRUE(run.done());
}

TEST_F(RunTest, ADocumentFromStandardInputSavesOnlyWithOutput) {
  // Makes the file the process's standard input, which the argument "-" then reads as the
  // document.
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
  sprout::Run run(screen, started({"-"}));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: a rule text from standard input has no file to go back "
            "to: start sprout with --output FILE to save it\n");
  EXPECT_EQ(readFile(path), kText);
}

}  // namespace
}  // namespace sprout
