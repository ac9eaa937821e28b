#ifndef SPROUT_LSYSTEM_PICTUREFILES_H
#define SPROUT_LSYSTEM_PICTUREFILES_H

// The destinations of one run's pictures, for both turtles' drawings.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file/AtomicFile.h"
#include "lsystem/Drawing.h"

namespace sprout {

enum class PictureKind { kPng, kSvg, kPdf };

struct PictureFile {
  PictureKind kind;
  std::string path;
  std::unique_ptr<AtomicFile> file;

  // How a note names it: its path, or which picture standard output holds.
  std::string shown() const;

  // Runs `write`, which writes to the file's stream. A writer knows the
  // stream, not its name: its std::system_error becomes the file's failure.
  template <typename Write>
  void writeWith(Write&& write) {
    try {
      write();
    } catch (const std::system_error& error) {
      file->fail(error.code().value());
    }
  }
};

// Throws Failure, a usage error, when two pictures would go to the same
// file, by the same name or through a link: each would replace the other.
void checkPictureDestinations(const PictureRequest& request);

// Opens a file for each picture asked for, PNG, SVG, then PDF: first, so
// that a destination that cannot be written fails before any drawing.
std::vector<PictureFile> openPictureFiles(const PictureRequest& request);

// Finishes every file, then renames each into place: none is replaced
// unless all are complete.
void commitPictureFiles(std::vector<PictureFile>& files);

// Says on `notes` that the picture of an area `width` x `height` was scaled
// down to `scaledWidth` x `scaledHeight` to keep within `limit` on a side.
void noteScaledDown(std::ostream& notes, std::int64_t width,
                    std::int64_t height, std::string_view limit,
                    const PictureFile& picture, std::int64_t scaledWidth,
                    std::int64_t scaledHeight);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_PICTUREFILES_H
