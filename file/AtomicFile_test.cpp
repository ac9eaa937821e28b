/*
 * Runs the atomic writer against real files in a fresh temporary folder per test, then looks at
 * what is left on disk. The checks compare content, mode, owner and the folder's listing, where a
 * temporary file that was not removed would show as an extra name. Some tests stop between
 * finish() and commit() to see the state before the rename. Others depend on the process itself:
 * its umask, its groups, and whether it runs as root.
 */
#include "file/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "support/TempFolder.h"

namespace sprout {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using Names = std::vector<std::string>;

// lstat, not stat, so that a symbolic link reports itself and S_ISLNK can hold. The file type bits
// come along, so callers that compare permissions mask with 07777.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// What writeFileAtomically(path) throws, or an empty error.
std::system_error writeError(const std::string& path) {
  try {
    writeFileAtomically(path, "new");
  } catch (const std::system_error& error) {
    return error;
  }
  // Error value 0 equals none of the expected errors, so a write that wrongly succeeds fails the
  // caller's comparison.
  return std::system_error(std::error_code(), "");
}

TEST(AtomicFileTest, ReplacesTheDestinationOnlyWhenCommitted) {
  const TempFolder folder("atomic_file_test");
  const std::string path = folder.path("out.txt");
  writeFile(path, "old");
  {
    // The block ends with no commit, so the destructor must remove the temporary file before the
    // listing below it.
    AtomicFile file(path);
    std::fputs("half", file.stream());
    file.finish();
    // Finished, not committed: the old content, and the new one hidden.
    EXPECT_EQ(readFile(path), "old");
    // out.txt and its hidden temporary file, ".out.txt." with six more characters.
    EXPECT_EQ(folder.listing().size(), 2U);
  }
  EXPECT_EQ(folder.listing(), Names{"out.txt"});
  EXPECT_EQ(readFile(path), "old");

  writeFileAtomically(path, "new");
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(folder.listing(), Names{"out.txt"});

  // A failed write names the file, and the old content stays.
  try {
    AtomicFile file(path);
    // fail() removes the temporary file before it throws; the destructor then finds nothing left
    // to discard.
    file.fail(ENOSPC);
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    EXPECT_EQ(std::string(error.what()),
              "cannot write '" + path + "': No space left on device");
  }
  EXPECT_EQ(readFile(path), "new");
  EXPECT_EQ(folder.listing(), Names{"out.txt"});
}

TEST(AtomicFileTest, ANewFileHasTheModeOfAnyNewFile) {
  const TempFolder folder("atomic_file_test");
  // A new file is created with 0666, and 0666 without the bits of 027 is 0640. The umask belongs
  // to the whole process, so it is put back before anything is checked.
  const mode_t mask = ::umask(027);
  writeFileAtomically(folder.path("new.txt"), "new");
  ::umask(mask);
  EXPECT_EQ(modeOf(folder.path("new.txt")) & 07777, 0640U);
}

TEST(AtomicFileTest, AReplacedFileKeepsItsMode) {
  const TempFolder folder("atomic_file_test");
  // Set-group-ID and sticky bits too: a shared folder's files keep them.
  for (const mode_t mode :
       {0600U, 0640U, 0604U, 0755U, 0444U, 02755U, 01777U, 04755U}) {
    const std::string path = folder.path("kept.txt");
    writeFile(path, "old");
    // Set by chmod, since a mode given at creation would lose the umask's bits.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    if (::access(path.c_str(), W_OK) != 0) {
      continue;  // read-only, and not root: refused (see below)
    }
    writeFileAtomically(path, "new");
    EXPECT_EQ(readFile(path), "new");
    // The replacement starts at 0600 and gets the old mode through fchmod, which ignores the
    // umask, so the match is exact.
    EXPECT_EQ(modeOf(path) & 07777, mode) << std::oct << mode;
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  }
}

TEST(AtomicFileTest, AReplacedFileKeepsItsOwnerAndGroup) {
  struct Case {
    uid_t owner;
    gid_t group;
  };
  // The group alone differing from the new file's must be given too.
  std::vector<Case> cases;
  if (::geteuid() == 0) {
    // Group alone, owner alone, then both. The numbers need no account behind them: chown takes
    // any id from root.
    cases = {{::getuid(), ::getgid() + 4321}, {4321, ::getgid()}, {4321, 1234}};
  } else {
    // Without root: another group of the user's, if there is one.
    std::vector<gid_t> groups(
        static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(
        ::getgroups(static_cast<int>(groups.size()), groups.data())));
    // A group equal to the process's own would prove little, as a new file usually has it anyway.
    for (const gid_t group : groups) {
      if (group != ::getegid()) {
        cases.push_back({::getuid(), group});
        break;
      }
    }
  }
  // With no cases the loop below would pass without testing anything, so the test is reported as
  // skipped.
  if (cases.empty()) {
    GTEST_SKIP() << "no group to give a file to but the user's own";
  }
  const TempFolder folder("atomic_file_test");
  const std::string path = folder.path("kept.txt");
  for (const Case& c : cases) {
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    writeFileAtomically(path, "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    // The next case then starts from a file the process has just created, not one already given
    // away.
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

TEST(AtomicFileTest, ARenameThatFailsIsReportedAndLeavesNoTemporary) {
  const TempFolder folder("atomic_file_test");
  const std::string path = folder.path("out");
  AtomicFile file(path);
  std::fputs("new", file.stream());
  file.finish();
  // Meanwhile the destination became a folder that a rename cannot replace.
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  writeFile(folder.path("out/inside"), "");
  try {
    // The AtomicFile lives until the end of the test, so the listing below shows that the failed
    // commit itself removed the temporary file.
    file.commit();
    ADD_FAILURE() << "the commit succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
    EXPECT_EQ(std::string(error.what()),
              "cannot write '" + path + "': Is a directory");
  }
  EXPECT_EQ(folder.listing(), Names{"out"});
  EXPECT_EQ(folder.listing("out"), Names{"inside"});
}

TEST(AtomicFileTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
  const TempFolder folder("atomic_file_test");
  ASSERT_EQ(::mkdir(folder.path("links").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.path("files").c_str(), 0755), 0);
  writeFile(folder.path("files/old.txt"), "old");
  struct Case {
    const char* link;
    const char* to;      // what the link holds, relative to links/
    const char* target;  // what is written, relative to the folder
  };
  // Held in a variable because the case keeps a bare pointer into it.
  const std::string absolute = folder.path("files/absolute.txt");
  const std::vector<Case> cases = {
      {"existing", "../files/old.txt", "files/old.txt"},
      {"dangling", "../files/new.txt", "files/new.txt"},
      {"absolute", absolute.c_str(), "files/absolute.txt"},
      {"chain", "existing", "files/old.txt"},
      {"dangling-chain", "dangling-next", "files/next.txt"},
  };
  ASSERT_EQ(::symlink("../files/next.txt",
                      folder.path("links/dangling-next").c_str()),
            0);
  // All links exist before the first write, as "chain" leads through "existing".
  for (const Case& c : cases) {
    ASSERT_EQ(
        ::symlink(c.to, folder.path("links/" + std::string(c.link)).c_str()),
        0);
  }
  for (const Case& c : cases) {
    const std::string link = folder.path("links/" + std::string(c.link));
    // Each link's own name is the content, so a write that landed on another case's target would
    // show.
    writeFileAtomically(link, c.link);
    EXPECT_TRUE(S_ISLNK(modeOf(link))) << c.link;
    EXPECT_EQ(readFile(folder.path(c.target)), c.link);
  }
  // Four targets and no temporary file, which would have stood here beside the target, not beside
  // the link.
  EXPECT_EQ(folder.listing("files"),
            (Names{"absolute.txt", "new.txt", "next.txt", "old.txt"}));
  // The extra one is dangling-next, the middle link of the chain.
  EXPECT_EQ(folder.listing("links").size(), cases.size() + 1);
}

TEST(AtomicFileTest, FailuresNameTheDestinationAsGiven) {
  const TempFolder folder("atomic_file_test");
  ASSERT_EQ(::symlink("loop", folder.path("loop").c_str()), 0);
  writeFile(folder.path("file"), "");
  struct Case {
    std::string path;
    std::errc error;
  };
  // The cases stop at different steps. The loop, the file used as a folder and the overlong name
  // fail at the first stat; "none/" passes it as not existing and is refused for its trailing
  // slash; "none/out.txt" fails when the temporary file is created.
  const std::vector<Case> cases = {
      {folder.path("loop"), std::errc::too_many_symbolic_link_levels},
      {folder.path(""), std::errc::is_a_directory},
      {folder.path("none/"), std::errc::is_a_directory},
      {folder.path("none/out.txt"), std::errc::no_such_file_or_directory},
      {folder.path("file/out.txt"), std::errc::not_a_directory},
      {folder.path(std::string(256, 'n')), std::errc::filename_too_long},
  };
  for (const Case& c : cases) {
    const std::system_error error = writeError(c.path);
    EXPECT_EQ(error.code(), c.error) << c.path;
    EXPECT_EQ(std::string(error.what()),
              "cannot write '" + c.path +
                  "': " + std::make_error_code(c.error).message());
  }
  EXPECT_TRUE(S_ISLNK(modeOf(folder.path("loop"))));
  EXPECT_EQ(folder.listing(), (Names{"file", "loop"}));
}

TEST(AtomicFileTest, NamesUpToTheLimitGetTemporaryNamesWithinIt) {
  const TempFolder folder("atomic_file_test");
  // 255 bytes, 127 two-byte characters and one more byte: the temporary
  // name must be cut, and not inside a character.
  std::string longest;
  for (int i = 0; i < 127; ++i) {
    longest += "\xc3\xa9";
  }
  longest += "x";
  // With a limit of 255, 8 bytes go to the dots and the suffix, leaving 247. The first name is cut
  // to 247, giving 255 in all. In the second, byte 247 is the latter half of a character, so the
  // cut moves back to 246, giving 254.
  for (const std::string& name : {std::string(250, 'n'), longest}) {
    AtomicFile file(folder.path(name));
    std::fputs(name.c_str(), file.stream());
    const Names names = folder.listing();
    ASSERT_EQ(names.size(), 1U);
    const std::string& temporary = names.front();
    EXPECT_LE(temporary.size(), 255U);
    EXPECT_EQ(temporary.front(), '.');
    // Cut after a whole character: the byte before ".XXXXXX" is not the
    // first of a two-byte one.
    const auto last =
        static_cast<unsigned char>(temporary[temporary.size() - 8]);
    // 0xA9, a second byte, passes; 0xC3, a first byte left alone, does not.
    EXPECT_TRUE(last < 0x80 || (last & 0xC0U) == 0x80U) << temporary;
    file.commit();
    EXPECT_EQ(readFile(folder.path(name)), name);
    EXPECT_EQ(folder.listing(), Names{name});
    ASSERT_EQ(::unlink(folder.path(name).c_str()), 0);
  }
}

TEST(AtomicFileTest, DevicesAndNamedPipesAreWrittenNotReplaced) {
  const TempFolder folder("atomic_file_test");
  writeFileAtomically("/dev/null", "new");
  EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
  // Three bytes stay in the stream's buffer, so the device refuses them at the flush in finish().
  const std::system_error full = writeError("/dev/full");
  EXPECT_EQ(full.code(), std::errc::no_space_on_device);
  {
    // More than a buffer: the write itself fails, and the flush at the
    // commit then has nothing left to fail on. The stream's error counts.
    AtomicFile file("/dev/full");
    const std::string large(std::size_t{4} * BUFSIZ, 'x');
    // The result is ignored on purpose: commit() must notice the failure by itself. It takes the
    // cause from errno, so no call that may change errno belongs between the two.
    static_cast<void>(
        std::fwrite(large.data(), 1, large.size(), file.stream()));
    EXPECT_THROW(
        {
          try {
            file.commit();
          } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_space_on_device);
            // Thrown again so that EXPECT_THROW sees it: the inner check covers the code, the
            // outer one that anything was thrown.
            throw;
          }
        },
        std::system_error);
  }

  const std::string pipe = folder.path("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader is there first, so that opening the pipe to write does not
  // wait; what is written fits in the pipe.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  writeFileAtomically(pipe, "through the pipe");
  char received[64];
  // The writer has closed its end, but the bytes stay in the pipe while this reader is open.
  const ssize_t size = ::read(reader, received, sizeof received);
  ::close(reader);
  EXPECT_EQ(
      std::string(received, size > 0 ? static_cast<std::size_t>(size) : 0),
      "through the pipe");
  EXPECT_TRUE(S_ISFIFO(modeOf(pipe)));
  EXPECT_EQ(folder.listing(), Names{"pipe"});
}

}  // namespace
}  // namespace sprout
