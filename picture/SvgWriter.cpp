/*
 * Builds the SVG text in one string buffer that the constructor, element and finish append to, and
 * hands it to the stream whenever it has grown to kFlushAt. A caller constructs the writer, runs
 * each pass through beginPass and square, then calls finish, without which the buffered tail never
 * reaches the stream.
 */
#include "picture/SvgWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace sprout {

namespace {

// Text is handed to the stream in pieces of about this size.
constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

void appendNumber(std::string& out, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
  // here.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

unsigned SvgWriter::passesFor(std::uint64_t squares) {
  // Rounds up: 2^20 squares take one pass, 2^20 + 1 take two. No squares gives 0, raised to 1
  // below because beginPass rejects zero parts.
  const std::uint64_t passes =
      (squares + kSquaresPerPass - 1) / kSquaresPerPass;
  return passes < 1 ? 1U : static_cast<unsigned>(passes);
}

unsigned SvgWriter::passesFor(const SquareBounds& bounds,
                              const PictureArea& area) {
  const auto corners = static_cast<std::uint64_t>(area.width) *
                       static_cast<std::uint64_t>(area.height);
  return passesFor(std::min(bounds.moves(), corners));
}

SvgWriter::SvgWriter(std::FILE* out, const PictureArea& area)
    : out_(out), area_(area) {
  if (area.width < 1 || area.height < 1) {
    throw std::invalid_argument("a picture needs at least one pixel a side");
  }
  // element flushes as soon as kFlushAt is reached, so the text overshoots by less than one
  // element and the spare 256 bytes avoid a reallocation.
  buffer_.reserve(kFlushAt + 256);
  buffer_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendNumber(buffer_, area.width);
  buffer_ += "\" height=\"";
  appendNumber(buffer_, area.height);
  buffer_ += "\" viewBox=\"";
  appendNumber(buffer_, area.left);
  buffer_ += ' ';
  appendNumber(buffer_, area.top);
  buffer_ += ' ';
  appendNumber(buffer_, area.width);
  buffer_ += ' ';
  appendNumber(buffer_, area.height);
  // Edges on whole pixels, as the window draws them.
  buffer_ += "\" shape-rendering=\"crispEdges\">\n<rect x=\"";
  appendNumber(buffer_, area.left);
  buffer_ += "\" y=\"";
  appendNumber(buffer_, area.top);
  buffer_ += "\" width=\"";
  appendNumber(buffer_, area.width);
  buffer_ += "\" height=\"";
  appendNumber(buffer_, area.height);
  buffer_ += "\" fill=\"";
  buffer_ += hexColour(kBrown).data();
  buffer_ += "\"/>\n";
}

void SvgWriter::beginPass(unsigned part, unsigned parts) {
  if (parts == 0 || part >= parts) {
    throw std::invalid_argument("no such pass");
  }
  part_ = part;
  parts_ = parts;
  // square records a corner before checking whose share it is. Were a word's only square skipped
  // in pass 0 as part 1's, pass 1 would otherwise drop it as a repeat.
  hasLast_ = false;
  written_.clear();
}

void SvgWriter::element(int x, int y) {
  buffer_ += "<rect x=\"";
  appendNumber(buffer_, x);
  buffer_ += "\" y=\"";
  appendNumber(buffer_, y);
  buffer_ += "\" width=\"8\" height=\"8\"/>\n";
  if (buffer_.size() >= kFlushAt) {
    flush();
  }
}

void SvgWriter::finish() {
  buffer_ += "</svg>\n";
  flush();
  written_.clear();
}

void SvgWriter::flush() {
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
    // errno may be 0 after a short write; EIO keeps the exception from carrying a code that means
    // success.
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
  }
  buffer_.clear();
}

}  // namespace sprout
