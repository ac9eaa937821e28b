/*
 * Finds a corner's slot by linear probing from its hash's top bits, and doubles the table before
 * it gets over half full, so each probe ends at a match or a free slot.
 */
#include "picture/SquareSet.h"

namespace sprout {

bool SquareSet::insert(int x, int y, std::uint64_t h) {
  const std::uint64_t key = pack(x, y);
  if (key == 0) {
    const bool added = !hasOrigin_;
    hasOrigin_ = true;
    size_ += added ? 1 : 0;
    return added;
  }
  // The first call finds no slots and grows here, before shift_ is used: shifting by 64 would be
  // undefined.
  if (2 * (size_ + 1) > slots_.size()) {
    grow();
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h >> shift_);;
       i = (i + 1) & mask) {
    if (slots_[i] == key) {
      return false;
    }
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++size_;
      return true;
    }
  }
}

void SquareSet::clear() {
  std::vector<std::uint64_t>().swap(slots_);
  shift_ = 64;
  size_ = 0;
  hasOrigin_ = false;
}

void SquareSet::grow() {
  std::vector<std::uint64_t> old;
  old.swap(slots_);
  const std::size_t capacity = old.empty() ? 1024 : 2 * old.size();
  slots_.assign(capacity, 0);
  // 1024 halves ten times to 1, so shift_ ends at 54 and an index is 0 to 1023.
  shift_ = 64;
  for (std::size_t c = capacity; c > 1; c /= 2) {
    --shift_;
  }
  const std::size_t mask = capacity - 1;
  for (const std::uint64_t key : old) {
    if (key == 0) {
      continue;
    }
    std::size_t i = static_cast<std::size_t>(mix(key) >> shift_);
    while (slots_[i] != 0) {
      i = (i + 1) & mask;
    }
    slots_[i] = key;
  }
}

}  // namespace sprout
