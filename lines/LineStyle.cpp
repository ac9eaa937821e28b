/*
 * Turns colour text into RGB bytes and gives lines their pens by branch depth. Hex digits and
 * names both end as one packed number, which is then split into bytes. A depth is first folded
 * into a bounded index, and that index then yields a colour and a width.
 */
#include "lines/LineStyle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace sprout {

namespace {

// Names are stored in lower case, since the lookup lowers only the text it is given.
struct Named {
  const char* name;
  std::uint32_t rgb;
};

// CSS's basic colours and those an L-system figure asks for most: the
// greens and browns of plants, and a few for curves.
constexpr Named kNames[] = {
    {"aqua", 0x00FFFF},        {"black", 0x000000},   {"blue", 0x0000FF},
    {"brown", 0xA52A2A},       {"cyan", 0x00FFFF},    {"darkgreen", 0x006400},
    {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gold", 0xFFD700},
    {"gray", 0x808080},        {"green", 0x008000},   {"grey", 0x808080},
    {"lime", 0x00FF00},        {"magenta", 0xFF00FF}, {"maroon", 0x800000},
    {"navy", 0x000080},        {"olive", 0x808000},   {"orange", 0xFFA500},
    {"pink", 0xFFC0CB},        {"purple", 0x800080},  {"red", 0xFF0000},
    {"saddlebrown", 0x8B4513}, {"sienna", 0xA0522D},  {"silver", 0xC0C0C0},
    {"teal", 0x008080},        {"white", 0xFFFFFF},   {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Returns -1 for anything but a hex digit. The cast keeps tolower defined for negative chars.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Each cast keeps the low 8 bits: 0xFFA500 >> 8 is 0xFFA5, stored as 0xA5.
Rgb fromPacked(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16),
          static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

}  // namespace

std::optional<Rgb> parseColour(std::string_view text) {
  if (!text.empty() && text[0] == '#') {
    const std::string_view digits = text.substr(1);
    if (digits.size() != 6 && digits.size() != 3) return std::nullopt;
    std::uint32_t rgb = 0;
    // For "#f80" the digits become 255, 136 and 0, packed as 0xFF8800.
    for (const char c : digits) {
      const int digit = hexDigit(c);
      if (digit < 0) return std::nullopt;
      // #rgb is #rrggbb with every digit doubled.
      rgb = digits.size() == 3
                ? rgb << 8 | static_cast<std::uint32_t>(digit * 17)
                : rgb << 4 | static_cast<std::uint32_t>(digit);
    }
    return fromPacked(rgb);
  }
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  for (const Named& named : kNames) {
    if (lower == named.name) return fromPacked(named.rgb);
  }
  return std::nullopt;
}

std::size_t LineStyle::penIndex(std::size_t depth) const {
  // With thinning every depth up to kDeepest needs its own width; without it, one pen per stroke
  // is enough. The minimum of 1 keeps pens - 1 from wrapping when strokes is empty.
  const std::size_t pens =
      thinning != 1 ? kDeepest + 1 : std::max<std::size_t>(strokes.size(), 1);
  return std::min(depth, pens - 1);
}

LineStyle::Pen LineStyle::pen(std::size_t index) const {
  // Thinning allows indices past the last stroke, hence the clamp; no strokes at all gives black.
  const Rgb colour =
      strokes.empty() ? Rgb{} : strokes[std::min(index, strokes.size() - 1)];
  return {colour, width * std::pow(thinning, static_cast<double>(index))};
}

}  // namespace sprout
