// A document's run in the window: saving, what a failed save leaves, and
// quitting with unsaved changes, through the keys, on the dummy driver.

#include "app/Run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Events.h"
#include "support/TempFolder.h"
#include "support/WindowFixture.h"

namespace sprout {
namespace {

using testing::keyEvent;
using testing::readFile;

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class RunTest : public testing::DummyWindowSuite {
 protected:
  void SetUp() override {
    testing::writeFile(path, kText);
    // The user's state folder, where recovery files go that cannot be
    // made beside the document.
    ASSERT_EQ(::setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
  }

  // Opens the document, rewrites it with set 1 and quits: what was said.
  std::string rewriteAndQuit(std::vector<std::string> arguments) {
    ::testing::internal::CaptureStderr();
    sprout::Run run(screen, started(std::move(arguments)));
    const std::string opened = ::testing::internal::GetCapturedStderr();
    const std::string quit =
        frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_q)});
    EXPECT_TRUE(run.done());
    return opened + quit;
  }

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
    for (SDL_Event event : events) EXPECT_EQ(SDL_PushEvent(&event), 0);
    ::testing::internal::CaptureStderr();
    run.frame();
    return ::testing::internal::GetCapturedStderr();
  }

  static constexpr const char* kText = "A note.\n{a:aa;}a[a]a\n";
  testing::TempFolder folder{"run_test"};
  std::string dir = folder.path();
  std::string path = folder.path("doc.txt");
  std::string state = folder.path("state");
};

TEST_F(RunTest, SavingWritesTheTextBackAndQuittingKeepsWhatIsNot) {
  sprout::Run run(screen, started({path}));
  ASSERT_NE(run.workbench(), nullptr);
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
  EXPECT_FALSE(run.workbench()->document().modified());

  EXPECT_EQ(
      frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_q)}),
      "sprout: the unsaved changes are kept in '" + path + ".recovery'\n");
  EXPECT_TRUE(run.done());
  EXPECT_EQ(readFile(path + ".recovery"), "A note.\n{a:aa;}aaaa[aaaa]aaaa\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
}

TEST_F(RunTest, NothingUnsavedQuitsAtOnceAndWritesNothing) {
  sprout::Run run(screen, started({path}));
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
  EXPECT_TRUE(run.workbench()->document().modified());
  EXPECT_EQ(readFile(path), kText);

  // Beside a destination in a folder that does not exist, the recovery
  // file cannot be written, nor in a state folder that cannot be made:
  // the first quit warns, the second quits.
  const std::string noState = path + "/state";
  ASSERT_EQ(::setenv("XDG_STATE_HOME", noState.c_str(), 1), 0);
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_q)}),
            "sprout: cannot keep the unsaved changes: cannot write '" + dir +
                "/none/out.txt.recovery': No such file or directory, and "
                "cannot make '" +
                noState +
                "/sprout': Not a directory; s saves them, quitting "
                "again loses them\n");
  EXPECT_FALSE(run.done());
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_ESCAPE)}), "");
  EXPECT_TRUE(run.done());
}

TEST_F(RunTest, ADocumentFromStandardInputSavesOnlyWithOutput) {
  ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
  sprout::Run run(screen, started({"-"}));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: a rule text from standard input has no file to go back "
            "to: start sprout with --output FILE to save it\n");
  EXPECT_EQ(readFile(path), kText);
}

// A recovery file is always a new file: a name planted beforehand (a link
// to another file) is passed over, an earlier run's file is kept, and
// opening the document tells of them with the command that opens them.
TEST_F(RunTest, RecoveryFilesAreNewFilesAndOpeningTellsOfThem) {
  const std::string victim = folder.path("victim");
  testing::writeFile(victim, "mine\n");
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".recovery").c_str()), 0);

  EXPECT_EQ(
      rewriteAndQuit({path}),
      "sprout: the unsaved changes are kept in '" + path + ".recovery.2'\n");
  EXPECT_EQ(readFile(victim), "mine\n");
  EXPECT_EQ(readFile(path + ".recovery.2"), "A note.\n{a:aa;}aa[aa]aa\n");
  struct stat info {};
  ASSERT_EQ(::stat((path + ".recovery.2").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  EXPECT_EQ(rewriteAndQuit({path}),
            "sprout: '" + path +
                ".recovery.2' holds unsaved changes of an earlier run: "
                "sprout --output '" +
                path + "' '" + path + ".recovery.2' opens them\n" +
                "sprout: the unsaved changes are kept in '" + path +
                ".recovery.3'\n");
  EXPECT_EQ(readFile(path + ".recovery.2"), "A note.\n{a:aa;}aa[aa]aa\n");
  EXPECT_EQ(readFile(path + ".recovery.3"), "A note.\n{a:aa;}aa[aa]aa\n");
}

// In a folder that other users may write to (a shared /tmp), the recovery
// file goes to the user's state folder instead, and the message says why.
TEST_F(RunTest, AFolderOthersWriteToKeepsRecoveriesInTheStateFolder) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs a folder of another user's: run as root";
  }
  const std::string shared = folder.path("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  const std::string doc = shared + "/doc.txt";
  testing::writeFile(doc, kText);
  EXPECT_EQ(rewriteAndQuit({doc}),
            "sprout: the unsaved changes are kept in '" + state +
                "/sprout/doc.txt.recovery' (other users may write to '" +
                shared + "')\n");
  EXPECT_EQ(folder.listing("shared"), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(readFile(state + "/sprout/doc.txt.recovery"),
            "A note.\n{a:aa;}aa[aa]aa\n");
}

// Every signal that would end the program asks it to quit as q does: the
// unsaved changes are kept.
TEST_F(RunTest, EndingSignalsKeepTheUnsavedChanges) {
  for (const int signal :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE}) {
    struct sigaction was {};
    ASSERT_EQ(::sigaction(signal, nullptr, &was), 0);
    {
      sprout::Run run(screen, started({path}));
      run.quitOnEndingSignals();
      EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
      ASSERT_EQ(std::raise(signal), 0);
      EXPECT_EQ(
          frameAfter(run, {}),
          "sprout: the unsaved changes are kept in '" + path + ".recovery'\n")
          << strsignal(signal);
      EXPECT_TRUE(run.done());
    }
    EXPECT_EQ(readFile(path + ".recovery"), "A note.\n{a:aa;}aa[aa]aa\n");
    ASSERT_EQ(std::remove((path + ".recovery").c_str()), 0);
    ASSERT_EQ(::sigaction(signal, &was, nullptr), 0);
  }
}

// A save over a file that another program changed since it was read is
// refused with a question; s again soon after overwrites it.
TEST_F(RunTest, SavingOverAFileChangedOnDiskAsksFirst) {
  sprout::Run run(screen, started({path}));
  testing::writeFile(path, "Theirs.\n{a:a;}a\n");
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: '" + path +
                "' changed on disk since sprout read or saved it: s again "
                "within 5 seconds overwrites it\n");
  EXPECT_EQ(readFile(path), "Theirs.\n{a:a;}a\n");
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
  // Its own save is no change on disk.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
}

// A destination that became a named pipe is not written (it would block
// the window), and stays a pipe.
TEST_F(RunTest, ADestinationThatIsAPipeIsNotSavedTo) {
  const std::string pipe = folder.path("pipe");
  sprout::Run run(screen, started({"--output", pipe, path}));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: cannot save to '" + pipe +
                "': it is not a regular file (a pipe or a device)\n");
  struct stat info {};
  ASSERT_EQ(::stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace sprout
