// The order of the system calls that make a write last through a power
// loss: the data flushed to the file, the file synced, renamed into place,
// then its folder synced. fsync and rename are defined here, ahead of the C
// library's in this program, so that each call is recorded on its way.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file/AtomicFile.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string>* calls = nullptr;

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  if (calls != nullptr) {
    struct stat info {};
    ::fstat(fd, &info);
    calls->push_back(S_ISDIR(info.st_mode)
                         ? "fsync folder"
                         : "fsync file of " + std::to_string(info.st_size));
  }
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  if (calls != nullptr) {
    calls->push_back("rename");
  }
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

namespace sprout {
namespace {

TEST(AtomicFileCallsTest, FlushedSyncedRenamedThenTheFolderSynced) {
  const testing::TempFolder folder("atomic_file_calls_test");
  for (const bool exists : {false, true}) {
    const std::string path = folder.path("out.txt");
    if (exists) {
      testing::writeFile(path, "old");
    }
    std::vector<std::string> seen;
    calls = &seen;
    writeFileAtomically(path, "new text");
    calls = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"fsync file of 8", "rename",
                                              "fsync folder"}))
        << exists;
    EXPECT_EQ(testing::readFile(path), "new text");
  }
}

}  // namespace
}  // namespace sprout
