#ifndef SPROUT_TESTS_SUPPORT_TEMPFOLDER_H
#define SPROUT_TESTS_SUPPORT_TEMPFOLDER_H

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sprout::testing {

// A new folder under the test's temporary folder, removed with everything
// in it (links, not what they point to) when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string name = ::testing::TempDir() + prefix + ".XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a folder " << name;
    }
    path_ = name;
  }
  ~TempFolder() {
    ::nftw(
        path_.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) {
          return std::remove(name);
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

  // The names in the folder (or in its subfolder `sub`), hidden ones too,
  // sorted.
  std::vector<std::string> listing(const std::string& sub = "") const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(sub.empty() ? path_.c_str() : path(sub).c_str());
    if (dir == nullptr) {
      return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_TEMPFOLDER_H
