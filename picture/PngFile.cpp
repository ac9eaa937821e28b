#include "picture/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "picture/OnThreads.h"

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

namespace {

// A band of the image: its rows filtered and deflated, ending on a byte
// boundary (or, the last, with the stream's end), and the checksum of
// its filtered bytes.
struct DeflatedBand {
  std::vector<unsigned char> bytes;
  uLong adler = 0;
  std::size_t filtered = 0;
};

void putBigEndian(std::vector<unsigned char>& to, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    to.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// A chunk of `type` holding `data`, its length and CRC around it.
void writeChunk(std::FILE* out, const char* type,
                const std::vector<unsigned char>& data) {
  std::vector<unsigned char> head;
  putBigEndian(head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, head.data() + 4, 4);
  // Not for no data: zlib takes a null buffer to ask for the first value.
  if (!data.empty()) {
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  }
  std::vector<unsigned char> tail;
  putBigEndian(tail, static_cast<std::uint32_t>(crc));
  const std::vector<unsigned char>* const parts[] = {&head, &data, &tail};
  for (const std::vector<unsigned char>* part : parts) {
    if (part->empty()) continue;
    if (std::fwrite(part->data(), 1, part->size(), out) != part->size()) {
      throw std::system_error(errno != 0 ? errno : EIO,
                              std::generic_category());
    }
  }
}

DeflatedBand deflateBand(const PngFormat& format, std::size_t rowBytes,
                         std::size_t pixelBytes, int first, int last,
                         const std::function<void(int, unsigned char*)>& row) {
  z_stream z{};
  // Raw deflate: the zlib header and checksum are the whole image's.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib could not start");
  }
  // A row that throws (a drawing that fails, memory that runs out) must
  // not leave the stream's buffers behind.
  struct Ended {
    z_stream& z;
    ~Ended() { deflateEnd(&z); }
  } ended{z};
  DeflatedBand band;
  std::vector<unsigned char> samples(rowBytes);
  std::vector<unsigned char> filtered(rowBytes + 1);
  band.adler = adler32(0, nullptr, 0);
  const std::size_t bound = deflateBound(
      &z, static_cast<uLong>((rowBytes + 1) *
                             static_cast<std::size_t>(last - first)));
  band.bytes.resize(bound + 64);
  z.next_out = band.bytes.data();
  z.avail_out = static_cast<uInt>(band.bytes.size());
  for (int y = first; y < last; ++y) {
    row(y, samples.data());
    filtered[0] = 1;  // SUB: each byte less the one a pixel to its left
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const unsigned char left = i >= pixelBytes ? samples[i - pixelBytes] : 0;
      filtered[i + 1] = static_cast<unsigned char>(samples[i] - left);
    }
    band.adler = adler32(band.adler, filtered.data(),
                         static_cast<uInt>(filtered.size()));
    band.filtered += filtered.size();
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    const bool end = y + 1 == last;
    const int flush = !end                    ? Z_NO_FLUSH
                      : last == format.height ? Z_FINISH
                                              : Z_SYNC_FLUSH;
    const int status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR || z.avail_in != 0 ||
        (flush == Z_FINISH && status != Z_STREAM_END)) {
      throw std::runtime_error("zlib could not deflate a band");
    }
  }
  band.bytes.resize(band.bytes.size() - z.avail_out);
  return band;
}

}  // namespace

void writePngInBands(std::FILE* out, const PngFormat& format,
                     const std::function<void(int, unsigned char*)>& row,
                     int bandRows, unsigned threads) {
  const int channels = format.colourType == PNG_COLOR_TYPE_RGB          ? 3
                       : format.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : format.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
  if (format.bitDepth != 8 || format.colourType == PNG_COLOR_TYPE_PALETTE ||
      format.width < 1 || format.height < 1 || bandRows < 1) {
    throw std::invalid_argument(
        "a PNG in bands is 8 bits a sample, no palette");
  }
  const auto pixelBytes = static_cast<std::size_t>(channels);
  const std::size_t rowBytes =
      static_cast<std::size_t>(format.width) * pixelBytes;
  const auto count =
      static_cast<std::size_t>((format.height + bandRows - 1) / bandRows);
  std::vector<DeflatedBand> bands(count);
  onThreads(count, threads, [&](std::size_t i) {
    const int first = static_cast<int>(i) * bandRows;
    bands[i] = deflateBand(format, rowBytes, pixelBytes, first,
                           std::min(format.height, first + bandRows), row);
  });

  static const unsigned char signature[8] = {0x89, 'P',  'N',  'G',
                                             '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(signature, 1, sizeof signature, out) != sizeof signature) {
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category());
  }
  std::vector<unsigned char> header;
  putBigEndian(header, static_cast<std::uint32_t>(format.width));
  putBigEndian(header, static_cast<std::uint32_t>(format.height));
  header.push_back(8);
  header.push_back(static_cast<unsigned char>(format.colourType));
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced
  writeChunk(out, "IHDR", header);
  // The zlib header of a 32 KiB window at the fastest level; then each
  // band, an IDAT of its own, and the checksum of all of them.
  uLong adler = adler32(0, nullptr, 0);
  for (std::size_t i = 0; i < count; ++i) {
    DeflatedBand& band = bands[i];
    if (i == 0) band.bytes.insert(band.bytes.begin(), {0x78, 0x01});
    adler =
        adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filtered));
    if (i + 1 == count)
      putBigEndian(band.bytes, static_cast<std::uint32_t>(adler));
    writeChunk(out, "IDAT", band.bytes);
    band.bytes = {};
  }
  writeChunk(out, "IEND", {});
}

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
