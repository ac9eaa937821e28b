/*
 * Opens the files of a run's pictures, names them in notes and puts them in place together. The
 * list from openPictureFiles owns the files until commitPictureFiles has finished and renamed
 * them.
 */
#include "lsystem/PictureFiles.h"

namespace sprout {

std::string PictureFile::shown() const {
  if (path != "-") return "'" + path + "'";
  return kind == PictureKind::kPng   ? "the PNG on standard output"
         : kind == PictureKind::kSvg ? "the SVG on standard output"
                                     : "the PDF on standard output";
}

std::vector<PictureFile> openPictureFiles(const PictureRequest& request) {
  std::vector<PictureFile> files;
  const auto open = [&files](PictureKind kind, const std::string& path) {
    // An empty path means the picture was not asked for, and it gets no entry in the list.
    if (!path.empty()) {
      files.push_back({kind, path, std::make_unique<AtomicFile>(path)});
    }
  };
  open(PictureKind::kPng, request.png);
  open(PictureKind::kSvg, request.svg);
  open(PictureKind::kPdf, request.pdf);
  return files;
}

void commitPictureFiles(std::vector<PictureFile>& files) {
  // Finishing can still fail, on a full disk for instance. In a single loop an earlier picture
  // would have replaced its destination by then.
  for (PictureFile& picture : files) {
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
  notes << "lsystem: the figure is " << width << "x" << height
        << " pixels, more than " << limit << " on a side: " << picture.shown()
        << " is scaled down to " << scaledWidth << "x" << scaledHeight << "\n";
}

}  // namespace sprout
