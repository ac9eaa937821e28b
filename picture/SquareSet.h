#ifndef SPROUT_PICTURE_SQUARESET_H
#define SPROUT_PICTURE_SQUARESET_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sprout {

// The corners of squares already drawn, for drawing each one once. An open
// addressing table of packed (x, y) pairs: 8 bytes a slot and at most half of
// the slots in use, so 16 to 32 bytes a square, with no allocation per
// square.
class SquareSet {
 public:
  // The mixed bits of a corner: the table's index comes from the high ones,
  // and SvgWriter shares the squares among its passes by the low ones.
  static std::uint64_t hash(int x, int y) { return mix(pack(x, y)); }

  // True when (x, y) was not in the set; it is then. `h` is hash(x, y).
  bool insert(int x, int y, std::uint64_t h);
  bool insert(int x, int y) { return insert(x, y, hash(x, y)); }

  std::size_t size() const { return size_; }
  // Empties the set and gives its memory back.
  void clear();

 private:
  static std::uint64_t pack(int x, int y) {
    return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 |
           static_cast<std::uint32_t>(y);
  }
  // The finaliser of splitmix64: every bit of the key reaches every bit.
  static std::uint64_t mix(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
  }
  void grow();

  // 0 marks a free slot; the corner that packs to 0, (0, 0), is kept aside.
  std::vector<std::uint64_t> slots_;
  int shift_ = 64;  // the index is the hash's top (64 - shift_) bits
  std::size_t size_ = 0;
  bool hasOrigin_ = false;
};

}  // namespace sprout

#endif  // SPROUT_PICTURE_SQUARESET_H
