#include "modules/Reached.h"

#include <string>

namespace sprout::modules {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
          later = isStepsLine(text.substr(at, stop - at));
          at = stop + 1;
        }
        if (!later) edited += "steps: 0\n";
      }
    }
    if (!isStepsLine(bare)) {
      edited += line;
      continue;
    }
    const std::size_t colon = line.find(':');
    std::size_t digits = line.find_first_not_of(kBlanks, colon + 1);
    if (digits == std::string_view::npos) digits = line.size();
    std::size_t after = digits;
    while (after < line.size() && isDigit(line[after])) ++after;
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

}  // namespace sprout::modules
