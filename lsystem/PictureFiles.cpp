/*
 * Checks, opens and completes the files that a run's pictures go to. checkPictureDestinations
 * compares the paths by the file they lead to, openPictureFiles makes an AtomicFile for each path
 * that is not empty, and commitPictureFiles puts the results in place after drawing. The check
 * creates nothing and is separate from the opening, so a caller has to run it first for a clash to
 * be found before files are opened.
 */
#include "lsystem/PictureFiles.h"

#include <sys/stat.h>

#include <iterator>
#include <optional>
#include <utility>

#include "file/AtomicFile.h"
#include "lsystem/Failure.h"

namespace sprout {

namespace {

// What makes two names one file: the file's device and inode, or for a
// file not there yet its folder's and its own name in it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  // Empty for a file that exists, whose own inode identifies it; otherwise the inode is the
  // folder's, and the name tells apart the files in it.
  std::string name;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && name == other.name;
  }
};

std::optional<FileIdentity> identityOf(const std::string& given) {
  // stat follows links, so a symbolic or hard link to an existing file yields the same device and
  // inode as the file itself.
  struct stat facts {};
  if (::stat(given.c_str(), &facts) == 0) {
    return FileIdentity{facts.st_dev, facts.st_ino, ""};
  }
  // A link to a file not there yet names the file it would create; the
  // folder's identity (stat follows its links) stands for its real path.
  struct stat link {};
  int error = 0;
  const std::string path =
      ::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
          ? danglingTarget(given, error)
          : given;
  const std::size_t slash = path.rfind('/');
  // Keeps the slash, so that /a.png gives the folder / and not an empty string. Both a.png and
  // ./a.png end up as the current folder's inode with the name a.png.
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (::stat(folder.c_str(), &facts) != 0) return std::nullopt;
  return FileIdentity{facts.st_dev, facts.st_ino,
                      path.substr(slash == std::string::npos ? 0 : slash + 1)};
}

const char* kindName(PictureKind kind) {
  return kind == PictureKind::kPng   ? "--png"
         : kind == PictureKind::kSvg ? "--svg"
                                     : "--pdf";
}

}  // namespace

void checkPictureDestinations(const PictureRequest& request) {
  const std::pair<PictureKind, const std::string&> asked[] = {
      {PictureKind::kPng, request.png},
      {PictureKind::kSvg, request.svg},
      {PictureKind::kPdf, request.pdf}};
  for (std::size_t i = 0; i < std::size(asked); ++i) {
    // Starting at i + 1 visits each pair once, three in all, and never compares a picture with
    // itself.
    for (std::size_t j = i + 1; j < std::size(asked); ++j) {
      const std::string& first = asked[i].second;
      const std::string& second = asked[j].second;
      // Standard output takes one picture only: the options say so.
      if (first.empty() || second.empty() || first == "-" || second == "-") {
        continue;
      }
      const std::optional<FileIdentity> one = identityOf(first);
      // Equal strings clash without needing an identity. The test of `one` matters because two
      // empty optionals compare equal: two different paths in folders that cannot be examined
      // would be reported as one file.
      if (first != second && (!one || !(one == identityOf(second)))) continue;
      std::string message = std::string("options ") + kindName(asked[i].first) +
                            " and " + kindName(asked[j].first) +
                            " name one file, '";
      message += first;
      if (first != second) message += "' and '" + second;
      message += "': give each picture a file of its own";
      usageError(message);
    }
  }
}

std::string PictureFile::shown() const {
  if (path != "-") return "'" + path + "'";
  return kind == PictureKind::kPng   ? "the PNG on standard output"
         : kind == PictureKind::kSvg ? "the SVG on standard output"
                                     : "the PDF on standard output";
}

std::vector<PictureFile> openPictureFiles(const PictureRequest& request) {
  std::vector<PictureFile> files;
  const auto open = [&files](PictureKind kind, const std::string& path) {
    if (!path.empty()) {
      // If opening a later file throws, the vector is unwound and destroys the AtomicFile objects
      // already made.
      files.push_back({kind, path, std::make_unique<AtomicFile>(path)});
    }
  };
  open(PictureKind::kPng, request.png);
  open(PictureKind::kSvg, request.svg);
  open(PictureKind::kPdf, request.pdf);
  return files;
}

void commitPictureFiles(std::vector<PictureFile>& files) {
  for (PictureFile& picture : files) {
    // Finishing has its own loop: in a single loop, the PNG would already be in place when
    // finishing the PDF failed.
    picture.file->finish();
  }
  for (PictureFile& picture : files) {
    picture.file->commit();
  }
}

void noteScaledDown(std::ostream& notes, std::int64_t width,
                    std::int64_t height, std::string_view limit,
                    const PictureFile& picture, std::int64_t scaledWidth,
                    std::int64_t scaledHeight) {
  // `limit` is inserted as text: 10000, 5000, "8192", 8192 and 4096 read "the figure is 10000x5000
  // pixels, more than 8192 on a side: 'a.png' is scaled down to 8192x4096".
  notes << "lsystem: the figure is " << width << "x" << height
        << " pixels, more than " << limit << " on a side: " << picture.shown()
        << " is scaled down to " << scaledWidth << "x" << scaledHeight << "\n";
}

}  // namespace sprout
