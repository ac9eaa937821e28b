#include "modules/Reached.h"

#include <string>
#include <utility>

namespace sprout::modules {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the step count of `line` stands, [first, second): the number of a
// "steps:" line, or the n of a header line as the book prints one,
// "n=5, δ=25.7°" (its parts in either order). Empty where
// the line holds no whole number of steps.
std::pair<std::size_t, std::size_t> stepsNumber(std::string_view line) {
  const auto digitsFrom = [&](std::size_t at) {
    at = line.find_first_not_of(kBlanks, at);
    if (at == std::string_view::npos) at = line.size();
    std::size_t after = at;
    while (after < line.size() && isDigit(line[after])) ++after;
    return std::make_pair(at, after);
  };
  if (isStepsLine(line)) return digitsFrom(line.find(':') + 1);
  const auto keyOf = [&](std::size_t start, std::size_t end) {
    const std::string_view part = line.substr(start, end - start);
    return trimmed(part.substr(0, part.find('=')));
  };
  const std::size_t comma = line.find(',');
  const std::string_view first =
      keyOf(0, comma == std::string_view::npos ? line.size() : comma);
  if ((first != "n" && first != "\xCE\xB4") ||
      line.find('=') == std::string_view::npos) {
    return {0, 0};
  }
  for (std::size_t start = 0; start <= line.size();) {
    std::size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    const std::size_t equals = line.find('=', start);
    if (keyOf(start, end) == "n" && equals < end) return digitsFrom(equals + 1);
    start = end + 1;
  }
  return {0, 0};
}

}  // namespace

bool isStepsLine(std::string_view line) {
  const std::string_view t = trimmed(line);
  return t.substr(0, 5) == "steps" && trimmed(t.substr(5)).substr(0, 1) == ":";
}

void writeReached(std::string_view text, std::optional<std::uint64_t> steps,
                  const std::function<void(TextSink&)>& word, TextSink& out) {
  // Only the number changes, so that a comment after it, the blanks and the
  // line end stay where the user put them.
  std::string edited;
  edited.reserve(text.size() + 16);
  bool zeroed = false;
  bool axiomSeen = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    const std::string_view bare = line.substr(0, line.find('\n'));
    start = end;
    if (isAxiomLine(bare) && !axiomSeen) {
      axiomSeen = true;
      // Settings read last win: a line here outweighs any written above.
      if (steps && *steps != 0 && !zeroed) {
        bool later = false;
        for (std::size_t at = start; at < text.size() && !later;) {
          std::size_t stop = text.find('\n', at);
          if (stop == std::string_view::npos) stop = text.size();
          const auto number = stepsNumber(text.substr(at, stop - at));
          later = number.second > number.first;
          at = stop + 1;
        }
        if (!later) edited += "steps: 0\n";
      }
    }
    const auto [digits, after] = stepsNumber(bare);
    if (after == digits) {
      edited += line;
      continue;
    }
    edited += line.substr(0, digits);
    edited += "0";
    edited += line.substr(after);
    zeroed = true;
  }
  writeWithAxiom(edited, word, out);
}

bool mayNotReadBack(const ModuleText& text) {
  const auto risky = [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '/' || c == '*' ||
           c == '?';
  };
  for (const char c : text.axiom.symbols) {
    if (risky(c)) return true;
  }
  for (const RuleSet& set : text.ruleSets) {
    for (const Production& p : set.productions) {
      for (const Product& product : p.successor) {
        if (risky(product.symbol)) return true;
      }
    }
  }
  return false;
}

void ReadBack::write(std::string_view piece) {
  for (const char c : piece) {
    if (!fault_.empty()) return;
    const auto byte = static_cast<unsigned char>(c);
    if (missing_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        pending_.push_back(c);
        if (--missing_ == 0) {
          fault_ = "'" + pending_ +
                   "', which the text reads as one character, not as "
                   "symbols";
          return;
        }
        last_ = c;
        continue;
      }
      missing_ = 0;
    }
    // A lead byte of a character that is not overlong and stays within
    // Unicode's range: what the reader takes for one character.
    if (byte >= 0xC2 && byte <= 0xF4) {
      pending_.assign(1, c);
      missing_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    } else if (last_ == '/' && c == '*') {
      fault_ = "'/*', which the text reads as the start of a comment";
    } else if (last_ == '?' &&
               ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      fault_ =
          std::string("'?") + c + "', which the text reads as a query module";
    }
    last_ = c;
  }
}

}  // namespace sprout::modules
