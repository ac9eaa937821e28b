#include "picture/Raster.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sprout {

Raster::Raster(const PictureArea& area, std::int64_t maxSide) : area_(area) {
  if (area.width < 1 || area.height < 1 || maxSide < 1) {
    throw std::invalid_argument("a picture needs at least one pixel a side");
  }
  std::int64_t width = area.width;
  std::int64_t height = area.height;
  const std::int64_t longest = std::max(width, height);
  if (longest > maxSide) {
    scaled_ = true;
    numerator_ = maxSide;
    denominator_ = longest;
    // Rounded up, so that the canvas ends where the area does.
    width = (width * maxSide + longest - 1) / longest;
    height = (height * maxSide + longest - 1) / longest;
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  stride_ = static_cast<std::size_t>(width_ + 7) / 8 + 1;
  rows_.assign(stride_ * static_cast<std::size_t>(height_), 0);
}

// What a failed libpng call leaves for writePng to report, once libpng has
// jumped back to encode.
struct Raster::WriteState {
  std::FILE* out;
  int error = 0;        // errno of a failed write, or 0
  std::string message;  // libpng's own message otherwise
};

namespace {

using WriteState = Raster::WriteState;

WriteState& stateOf(png_structp png) {
  return *static_cast<WriteState*>(png_get_io_ptr(png));
}

void writeData(png_structp png, png_bytep data, png_size_t length) {
  WriteState& state = stateOf(png);
  if (std::fwrite(data, 1, length, state.out) != length) {
    state.error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void flushData(png_structp png) {
  WriteState& state = stateOf(png);
  if (std::fflush(state.out) != 0) {
    state.error = errno != 0 ? errno : EIO;
    png_error(png, "flush failed");
  }
}

// libpng's default handler prints to stderr; ours keeps the message. It
// must not return: libpng's own frames are unwound by the jump.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  if (state->message.empty()) {
    state->message = message;
  }
  png_longjmp(png, 1);
}

void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

}  // namespace

bool Raster::encode(WriteState& state) const {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state,
                                            onError, onWarning);
  if (png == nullptr) {
    state.message = "libpng could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, past its own frames and
  // ours in between; none of them holds anything that needs a destructor.
  // The state that reports the error lives in the caller's frame, which the
  // jump does not touch.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, writeData, flushData);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_),
               static_cast<png_uint_32>(height_), 1, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{kBackground[0], kBackground[1], kBackground[2]},
                          {kSquare[0], kSquare[1], kSquare[2]}};
  png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y) {
    png_write_row(png, rows_.data() + static_cast<std::size_t>(y) * stride_);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void Raster::writePng(std::FILE* out) const {
  WriteState state{out, 0, {}};
  if (encode(state)) {
    return;
  }
  if (state.error != 0) {
    throw std::system_error(state.error, std::generic_category());
  }
  throw std::runtime_error("libpng: " + state.message);
}

}  // namespace sprout
