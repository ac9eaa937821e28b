// A document's run in the window: saving, what a failed save leaves, and
// quitting with unsaved changes, through the keys, on the dummy driver.

#include "app/Run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/Saving.h"
#include "support/Documents.h"
#include "support/Events.h"
#include "support/TempFolder.h"
#include "support/WindowFixture.h"

// Running out of memory, on demand: the next `failuresLeft` allocations of
// more than `failOver` bytes throw std::bad_alloc, as a full heap would,
// and the heap is whole again after them (the failed work is unwound and
// gives its memory back). Every allocation of this test program goes
// through these.
namespace {
std::atomic<std::size_t> failOver{~std::size_t{0}};
std::atomic<int> failuresLeft{0};

void* allocate(std::size_t size) {
  if (size > failOver.load() && failuresLeft.fetch_sub(1) > 0) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace sprout {
namespace {

constexpr uid_t kNobody = 65534;

// What `part` gives when run in a child process as the user nobody, for the
// checks that hold only for a user who is not root; "cannot be nobody: ..."
// when the child could not become them.
std::string asNobody(const std::function<std::string()>& part) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string said;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0) {
      said = std::string("cannot be nobody: ") + std::strerror(errno);
    } else {
      said = part();
    }
    const char* at = said.data();
    std::size_t left = said.size();
    while (left > 0) {
      const ssize_t wrote = ::write(out[1], at, left);
      if (wrote <= 0) break;
      at += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    said += " (the child ended with status " + std::to_string(status) + ")";
  }
  return said;
}

using testing::keyEvent;
using testing::readFile;

// True for a folder as well as a file; a failed stat of whatever kind counts as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

class RunTest : public testing::DummyWindowSuite {
 protected:
  void SetUp() override {
    // A document drawn in lines opens the window again, 32 bits a pixel;
    // with some SDLs (sdl12-compat) the suite's surface is then another.
    screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel,
                              SDL_SWSURFACE);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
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

  static constexpr const char* kText = "A note.\n{a:aa;}a[a]a\n";
  testing::TempFolder folder{"run_test"};
  std::string dir = folder.path();
  std::string path = folder.path("doc.txt");
  std::string state = folder.path("state");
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
  // Makes the file the process's standard input, which the argument "-" then reads as the
  // document.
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

// A recovery file is offered on opening only where this user's runs make
// them, and only when it is the user's own: a name that another user
// planted in a shared folder (sticky, as /tmp is), or in the user's own
// folder that others may write to, or in the state folder, is none of the
// user's unsaved changes.
TEST_F(RunTest, RecoveryFilesOfOtherUsersAreNotOffered) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs files of another user's: run as root";
  }
  const auto plant = [](const std::string& at) {
    testing::writeFile(at, "Theirs.\n{a:b;}a\n");
    ASSERT_EQ(::chown(at.c_str(), kNobody, kNobody), 0);
  };
  const auto opening = [this](const std::string& doc) {
    ::testing::internal::CaptureStderr();
    sprout::Run run(screen, started({doc}));
    return ::testing::internal::GetCapturedStderr();
  };

  // Someone else's sticky folder, where sprout makes nothing beside.
  const std::string sticky = folder.path("sticky");
  ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(::chown(sticky.c_str(), kNobody, kNobody), 0);
  const std::string doc = sticky + "/doc.txt";
  testing::writeFile(doc, kText);
  plant(doc + ".recovery");
  EXPECT_EQ(opening(doc), "");
  // Nor a file of the user's there: no run of sprout made it.
  testing::writeFile(doc + ".recovery.2", kText);
  EXPECT_EQ(opening(doc), "");

  // The user's own folder, open to all: sprout keeps recovery files
  // beside there, and offers its own.
  const std::string open = folder.path("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const std::string mine = open + "/doc.txt";
  testing::writeFile(mine, kText);
  plant(mine + ".recovery");
  EXPECT_EQ(opening(mine), "");
  testing::writeFile(mine + ".recovery.2", kText);
  EXPECT_EQ(opening(mine), "sprout: '" + mine +
                               ".recovery.2' holds unsaved changes of an "
                               "earlier run: sprout --output '" +
                               mine + "' '" + mine +
                               ".recovery.2' opens them\n");

  // The state folder: another user's file there, and a link to a file,
  // are passed over; the user's own file is offered.
  const std::string kept = state + "/sprout";
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
  plant(kept + "/doc.txt.recovery");
  testing::writeFile(folder.path("elsewhere"), kText);
  ASSERT_EQ(::symlink(folder.path("elsewhere").c_str(),
                      (kept + "/doc.txt.recovery.2").c_str()),
            0);
  EXPECT_EQ(opening(doc), "");
  testing::writeFile(kept + "/doc.txt.recovery.3", kText);
  EXPECT_EQ(opening(doc), "sprout: '" + kept +
                              "/doc.txt.recovery.3' holds unsaved changes "
                              "of an earlier run: sprout --output '" +
                              doc + "' '" + kept +
                              "/doc.txt.recovery.3' opens them\n");
  EXPECT_EQ(testing::readFile(doc + ".recovery"), "Theirs.\n{a:b;}a\n");
}

// The same for a user who is not root, in a sticky folder of root's (/tmp):
// the file that root planted there is not offered, and quitting keeps the
// changes in the user's state folder, leaving the planted file alone.
TEST_F(RunTest, ARecoveryFilePlantedInTmpIsNotOfferedToItsUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs to run a child as nobody: run as root";
  }
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string tmp = folder.path("tmp");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  const std::string doc = tmp + "/doc.txt";
  testing::writeFile(doc, kText);
  ASSERT_EQ(::chown(doc.c_str(), kNobody, kNobody), 0);
  testing::writeFile(doc + ".recovery", "Planted.\n{a:b;}a\n");
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);

  EXPECT_EQ(asNobody([&] {
              const Destination at = destinationAt(doc);
              const std::string before = earlierRecoveries(at);
              Document document = testing::documentOf(kText);
              document.rewrite(-1, 0);
              const Outcome kept = keepUnsaved(document, at);
              return before + "|" + kept.reason + "|" + earlierRecoveries(at);
            }),
            "|the unsaved changes are kept in '" + state +
                "/sprout/doc.txt.recovery' (other users may write to '" + tmp +
                "')|'" + state +
                "/sprout/doc.txt.recovery' holds unsaved changes of an "
                "earlier run: sprout --output '" +
                doc + "' '" + state + "/sprout/doc.txt.recovery' opens them");
  EXPECT_EQ(testing::readFile(doc + ".recovery"), "Planted.\n{a:b;}a\n");
  EXPECT_EQ(testing::readFile(state + "/sprout/doc.txt.recovery"),
            "A note.\n{a:aa;}aa[aa]aa\n");
}

// Beside the document only in a folder that no one else may write to: a
// folder of another user's that their group, or everyone, may write to
// keeps the recovery file in the state folder; one that only its owner may
// write to keeps it beside.
TEST_F(RunTest, OnlyAFolderNoOneElseWritesToKeepsRecoveriesBeside) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs a folder of another user's: run as root";
  }
  struct Case {
    mode_t mode;
    bool beside;
  };
  int number = 0;
  for (const Case c : {Case{0775, false}, Case{0757, false}, Case{01770, false},
                       Case{0755, true}}) {
    const std::string theirs = folder.path("theirs" + std::to_string(++number));
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    const std::string doc = theirs + "/doc.txt";
    testing::writeFile(doc, kText);
    const std::string inState = state + "/sprout/doc.txt.recovery";
    const std::string said = rewriteAndQuit({doc});
    if (c.beside) {
      EXPECT_EQ(said, "sprout: the unsaved changes are kept in '" + doc +
                          ".recovery'\n");
      EXPECT_EQ(testing::readFile(doc + ".recovery"),
                "A note.\n{a:aa;}aa[aa]aa\n");
    } else {
      std::string expected = "sprout: the unsaved changes are kept in '";
      expected.append(inState).append("' (other users may write to '");
      expected.append(theirs).append("')\n");
      EXPECT_EQ(said, expected) << std::oct << c.mode;
      EXPECT_EQ(testing::readFile(inState), "A note.\n{a:aa;}aa[aa]aa\n");
      ASSERT_EQ(std::remove(inState.c_str()), 0);
    }
    const std::vector<std::string> left =
        c.beside ? std::vector<std::string>{"doc.txt", "doc.txt.recovery"}
                 : std::vector<std::string>{"doc.txt"};
    EXPECT_EQ(folder.listing(theirs.substr(dir.size() + 1)), left);
  }
}

// A relative XDG_STATE_HOME is no state folder (it would be wherever
// sprout was started): the recovery goes to ~/.local/state/sprout.
TEST_F(RunTest, ARelativeStateHomeIsIgnored) {
  const std::string home = folder.path("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  const char* oldHome = std::getenv("HOME");
  const std::string keptHome = oldHome != nullptr ? oldHome : "";
  ASSERT_EQ(::setenv("HOME", home.c_str(), 1), 0);
  ASSERT_EQ(::setenv("XDG_STATE_HOME", "state", 1), 0);
  char* was = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  // Beside, in a folder that does not exist, nothing can be written.
  const std::string said =
      rewriteAndQuit({"--output", dir + "/none/out.txt", path});
  EXPECT_EQ(::chdir(was), 0);
  std::free(was);
  if (oldHome != nullptr) ::setenv("HOME", keptHome.c_str(), 1);
  EXPECT_EQ(said, "sprout: the unsaved changes are kept in '" + home +
                      "/.local/state/sprout/out.txt.recovery' (cannot write '" +
                      dir +
                      "/none/out.txt.recovery': No such file or directory)\n");
  EXPECT_EQ(testing::readFile(home + "/.local/state/sprout/out.txt.recovery"),
            "A note.\n{a:aa;}aa[aa]aa\n");
  EXPECT_FALSE(exists(state));
}

// A folder of the user's own that the user may not write to (made read
// only): writing beside the document fails, and the recovery goes to the
// state folder, saying why.
TEST_F(RunTest, AFailedWriteBesideFallsBackToTheStateFolder) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs to run a child as nobody: run as root";
  }
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string shut = folder.path("shut");
  ASSERT_EQ(::mkdir(shut.c_str(), 0700), 0);
  const std::string doc = shut + "/doc.txt";
  testing::writeFile(doc, kText);
  ASSERT_EQ(::chown(doc.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(shut.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(shut.c_str(), 0555), 0);
  ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
  ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);

  EXPECT_EQ(asNobody([&] {
              Document document = testing::documentOf(kText);
              document.rewrite(-1, 0);
              return keepUnsaved(document, destinationAt(doc)).reason;
            }),
            "the unsaved changes are kept in '" + state +
                "/sprout/doc.txt.recovery' (cannot write '" + doc +
                ".recovery': Permission denied)");
  EXPECT_EQ(testing::readFile(state + "/sprout/doc.txt.recovery"),
            "A note.\n{a:aa;}aa[aa]aa\n");
  EXPECT_EQ(folder.listing("shut"), std::vector<std::string>{"doc.txt"});
}

// Another program writes the file in place, the same size, and sets its
// modification time back: the inode, the size and the times are all as
// sprout read them, and only the bytes tell. The save asks first.
TEST_F(RunTest, AChangeOnDiskOfTheSameSizeAndTimesIsNoticed) {
  sprout::Run run(screen, started({path}));
  struct stat read {};
  ASSERT_EQ(::stat(path.c_str(), &read), 0);
  const std::string theirs = "A NOTE.\n{a:aa;}a[a]a\n";
  ASSERT_EQ(theirs.size(), std::string(kText).size());
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, theirs.data(), theirs.size()),
            static_cast<ssize_t>(theirs.size()));
  const struct timespec times[2] = {read.st_atim, read.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ASSERT_EQ(::close(fd), 0);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  ASSERT_EQ(now.st_ino, read.st_ino);
  ASSERT_EQ(now.st_size, read.st_size);
  ASSERT_EQ(now.st_mtim.tv_nsec, read.st_mtim.tv_nsec);
  ASSERT_EQ(now.st_mtim.tv_sec, read.st_mtim.tv_sec);

  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1), keyEvent(SDLK_s)}),
            "sprout: '" + path +
                "' changed on disk since sprout read or saved it: s again "
                "within 5 seconds overwrites it\n");
  EXPECT_EQ(readFile(path), theirs);
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_EQ(readFile(path), "A note.\n{a:aa;}aa[aa]aa\n");
}

// A signal that the caller ignores (nohup, trap '' HUP) stays ignored: it
// neither ends the run nor quits it.
TEST_F(RunTest, SignalsIgnoredAtTheStartStayIgnored) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGUSR1}) {
    struct sigaction was {};
    ASSERT_EQ(::sigaction(signal, nullptr, &was), 0);
    ASSERT_NE(std::signal(signal, SIG_IGN), SIG_ERR);
    {
      sprout::Run run(screen, started({path}));
      run.quitOnEndingSignals();
      struct sigaction now {};
      ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_IGN) << strsignal(signal);
      EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
      ASSERT_EQ(std::raise(signal), 0);
      EXPECT_EQ(frameAfter(run, {}), "") << strsignal(signal);
      EXPECT_FALSE(run.done()) << strsignal(signal);
      EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_s)}),
                "sprout: saved '" + path + "'\n");
    }
    EXPECT_FALSE(exists(path + ".recovery"));
    testing::writeFile(path, kText);
    ASSERT_EQ(::sigaction(signal, &was, nullptr), 0);
  }
}

// A change that runs out of memory ends the run as a quit does: one line
// says so, and the unsaved changes (the word before that change, or after
// it had it been made) are kept in a recovery file. The documents are
// small; the heap is made to fail past a size that the change needs.
TEST_F(RunTest, RunningOutOfMemoryKeepsTheUnsavedChanges) {
  std::string parameters;
  std::string names;
  for (int i = 0; i < 200; ++i) {
    parameters += (i == 0 ? "" : ",") + std::to_string(i);
    names += (i == 0 ? "x" : ",x") + std::to_string(i);
  }
  std::string modules = "axiom: A(" + parameters + ")\np1: A(";
  modules += names + ") -> A(" + names + ")A(" + names + ")\n";
  struct Case {
    std::string text;
    int before;  // rewrites that fit before the one that runs out
    std::size_t failOver;
  };
  for (const Case& c : {
           // A word of 2^20 commands, 1 MiB a copy, rewritten into 2 MiB.
           Case{"{a:aa;}" + std::string(std::size_t{1} << 19, 'a') + "\n", 1,
                std::size_t{3} << 19},
           // Modules of 200 parameters, 1.6 KB each.
           Case{modules, 9, std::size_t{1} << 20},
       }) {
    testing::writeFile(path, c.text);
    Document expected = testing::documentOf(c.text);
    sprout::Run run(screen, started({path}));
    for (int i = 0; i < c.before; ++i) {
      EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
      ASSERT_TRUE(expected.rewrite(-1, 0).changed);
    }
    failOver = c.failOver;
    failuresLeft = 1;
    const std::string said = frameAfter(run, {keyEvent(SDLK_1)});
    const bool failed = failuresLeft <= 0;
    failOver = ~std::size_t{0};
    failuresLeft = 0;
    ASSERT_TRUE(failed) << "nothing ran out of memory: " << said;
    EXPECT_EQ(said, "sprout: out of memory: the unsaved changes are kept in '" +
                        path + ".recovery'\n");
    EXPECT_TRUE(run.done());
    EXPECT_EQ(run.exitStatus(), kRuntimeError);
    const std::string kept = readFile(path + ".recovery");
    std::string after = "not made";
    if (kept != expected.text() && expected.rewrite(-1, 0).changed) {
      after = expected.text();
    }
    EXPECT_TRUE(kept == expected.text() || kept == after)
        << kept.size() << " bytes kept";
    EXPECT_EQ(readFile(path), c.text);
    ASSERT_EQ(std::remove((path + ".recovery").c_str()), 0);
  }
}

// With nothing unsaved, running out of memory only ends the run.
TEST_F(RunTest, RunningOutOfMemoryWithNothingUnsavedEndsTheRun) {
  const std::string text =
      "{a:aa;}" + std::string(std::size_t{1} << 19, 'a') + "\n";
  testing::writeFile(path, text);
  sprout::Run run(screen, started({path}));
  failOver = std::size_t{3} << 18;
  failuresLeft = 1;
  const std::string said = frameAfter(run, {keyEvent(SDLK_1)});
  const int left = failuresLeft;
  failOver = ~std::size_t{0};
  failuresLeft = 0;
  ASSERT_LE(left, 0) << said;
  EXPECT_EQ(said, "sprout: out of memory: nothing was unsaved\n");
  EXPECT_TRUE(run.done());
  EXPECT_EQ(run.exitStatus(), kRuntimeError);
  EXPECT_EQ(folder.listing(), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(readFile(path), text);
}

// When even keeping them runs out of memory, the window stays open and
// says so: s then saves them.
TEST_F(RunTest, RunningOutOfMemoryTwiceLeavesTheWindowOpenToSave) {
  const std::string text =
      "{a:aa;}" + std::string(std::size_t{1} << 19, 'a') + "\n";
  testing::writeFile(path, text);
  sprout::Run run(screen, started({path}));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
  failOver = std::size_t{1} << 20;
  failuresLeft = 2;
  const std::string said = frameAfter(run, {keyEvent(SDLK_1)});
  const int left = failuresLeft;
  failOver = ~std::size_t{0};
  failuresLeft = 0;
  ASSERT_LE(left, 0) << said;
  EXPECT_EQ(said,
            "sprout: out of memory, and cannot keep the unsaved changes: out "
            "of memory; s saves them, quitting again loses them\n");
  EXPECT_FALSE(run.done());
  EXPECT_FALSE(exists(path + ".recovery"));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_s), keyEvent(SDLK_q)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_TRUE(run.done());
  EXPECT_EQ("{a:aa;}" + std::string(std::size_t{1} << 20, 'a') + "\n",
            readFile(path));
}

}  // namespace
}  // namespace sprout

namespace sprout {
namespace {

std::string caption() {
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  return title == nullptr ? "" : title;
}

// What the window says is shown in its caption as well as on the terminal,
// until the document changes: a key without meaning, a save, a refused
// prune.
TEST_F(RunTest, TheWindowsCaptionShowsTheLastThingSaid) {
  sprout::Run run(screen, started({path}));
  const std::string title = path + " - sprout";
  ASSERT_EQ(caption(), title);
  const std::string unknown = frameAfter(run, {keyEvent(SDLK_k)});
  ASSERT_EQ(unknown.rfind("sprout: the key 'k' does nothing here", 0), 0U);
  EXPECT_EQ(caption(), title + ": " + unknown.substr(8, unknown.size() - 9));

  // A change: what was said of the document before it no longer holds.
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
  EXPECT_EQ(caption(), "*" + title);
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_s)}),
            "sprout: saved '" + path + "'\n");
  EXPECT_EQ(caption(), title + ": saved '" + path + "'");
  SDL_Event away = testing::motionEvent(599, 399);
  const std::string prune = frameAfter(run, {away, keyEvent(SDLK_x)});
  ASSERT_EQ(prune.rfind("sprout: nothing is selected", 0), 0U);
  EXPECT_EQ(caption(), title + ": " + prune.substr(8, prune.size() - 9));
  EXPECT_EQ(frameAfter(run, {keyEvent(SDLK_1)}), "");
  EXPECT_EQ(caption(), "*" + title);
}

}  // namespace
}  // namespace sprout

namespace sprout {
namespace {

// What reading the text warned of, said on the terminal as it was read,
// shows in the caption from the first frame.
TEST_F(RunTest, TheCaptionShowsWhatOpeningWarnedOf) {
  testing::writeFile(path, "axiom: F\nF -> F[+F\n");
  ::testing::internal::CaptureStderr();
  Start start = started({path});
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(warned.rfind("sprout: warning: ", 0), 0U) << warned;
  sprout::Run run(screen, std::move(start));
  EXPECT_EQ(caption(),
            path + " - sprout: " + warned.substr(8, warned.find('\n') - 8));
}

}  // namespace
}  // namespace sprout
