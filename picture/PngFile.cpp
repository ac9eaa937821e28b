#include "picture/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sprout {

namespace {

// What a failed libpng call leaves for writePng to report, once libpng has
// jumped back to encode.
struct WriteState {
  std::FILE* out;
  int error = 0;        // errno of a failed write, or 0
  std::string message;  // libpng's own message otherwise
};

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

// The PNG itself; false when libpng failed, with the reason in `state`.
bool encode(WriteState& state, const PngFormat& format,
            const std::function<const unsigned char*(int)>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state,
                                            onError, onWarning);
  if (png == nullptr) {
    state.message = "libpng could not start";
    return false;
  }
  // Made before the jump point: nothing that a jump back would skip may
  // need a destructor.
  std::vector<png_color> palette;
  for (std::size_t i = 0; i + 2 < format.palette.size(); i += 3) {
    palette.push_back(
        {format.palette[i], format.palette[i + 1], format.palette[i + 2]});
  }
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, past its own frames and
  // the row function's; the caller makes sure that none of them holds
  // anything that needs a destructor. The state that reports the error
  // lives in the caller's frame, which the jump does not touch.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, writeData, flushData);
  if (format.quick) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(format.width),
               static_cast<png_uint_32>(format.height), format.bitDepth,
               format.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < format.height; ++y) {
    png_write_row(png, row(y));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void writePng(std::FILE* out, const PngFormat& format,
              const std::function<const unsigned char*(int)>& row) {
  WriteState state{out, 0, {}};
  if (encode(state, format, row)) {
    return;
  }
  if (state.error != 0) {
    throw std::system_error(state.error, std::generic_category());
  }
  throw std::runtime_error("libpng: " + state.message);
}

}  // namespace sprout
