#include "grammar/Settings.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <utility>

namespace sprout {

namespace {

constexpr std::array<std::string_view, 10> kNames = {
    "turtle", "angle",      "step",     "heading", "width",
    "stroke", "background", "thinning", "draw",    "move"};

constexpr std::string_view kBlanks = " \t";

bool isAscii(char c) { return static_cast<unsigned char>(c) < 128; }

std::string_view trimmed(std::string_view text, std::string_view around) {
  const std::size_t first = text.find_first_not_of(around);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(around) - first + 1);
}

// The length of the UTF-8 character at the start of `text`, or 0 when its
// bytes are none: a lead byte, then as many as it announces of 0x80-0xBF,
// in the shortest form and outside the surrogates.
std::size_t characterLength(std::string_view text) {
  const auto at = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U;
  };
  const unsigned lead = at(0);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  const unsigned low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  if (length == 0 || at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(k) < 0x80 || at(k) > 0xbf) return 0;
  }
  return length;
}

// A key or a piece of text as it would have to be typed: in quotes, with
// line ends, tabs and bytes that do not print written out; a UTF-8
// character shows as itself.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 127) {
      if (const std::size_t length = characterLength(text.substr(i))) {
        out += text.substr(i, length);
        i += length - 1;
        continue;
      }
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < ' ' || byte >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::size_t lineAt(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(
                 std::count(text.begin(), text.begin() + at, '\n'));
}

// One kind of mistake: said at its first place in the text, with the
// number of the others, so that a text full of one mistake gives one line.
class Mistake {
 public:
  // `count` places, the first of them at `at`.
  void add(std::size_t at, std::string message, std::size_t count = 1) {
    if (count_ == 0 || at < at_) {
      at_ = at;
      message_ = std::move(message);
    }
    count_ += count;
  }

  void report(std::string_view text, std::vector<std::string>& warnings) const {
    if (count_ == 0) return;
    std::string line =
        "line " + std::to_string(lineAt(text, at_)) + ": " + message_;
    if (count_ > 1) {
      line += " (and " + std::to_string(count_ - 1) + " more like it)";
    }
    warnings.push_back(std::move(line));
  }

 private:
  std::size_t count_ = 0;
  std::size_t at_ = 0;
  std::string message_;
};

struct BlockMistakes {
  Mistake lineEnd;
  Mistake blank;
  Mistake longKey;
  Mistake arrow;
  Mistake wide;
  Mistake brackets;
};

// A replacement whose brackets do not pair: rewritten as written, but a
// branch left open or closed twice is most likely a typing slip. The pairs
// are cut as LSystem::parseRuleSet cuts them, each value from its ":" to
// the next ";".
void checkBrackets(std::string_view block, std::size_t start,
                   const std::string& set, Mistake& mistake) {
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = block.find(';', at);
    if (end == std::string_view::npos) end = block.size();
    const std::size_t colon = block.find(':', at);
    if (colon < end) {
      std::size_t depth = 0;
      bool closesEarly = false;
      for (std::size_t i = colon + 1; i < end; ++i) {
        if (block[i] == '[') ++depth;
        if (block[i] == ']') {
          closesEarly = closesEarly || depth == 0;
          depth -= depth > 0 ? 1 : 0;
        }
      }
      if (closesEarly || depth > 0) {
        const std::string_view key = block.substr(at, colon - at);
        mistake.add(start + colon + 1,
                    set + "'s replacement for " + quoted(key) +
                        (closesEarly ? " has a \"]\" without its \"[\""
                                     : " has a \"[\" without its \"]\""));
      }
    }
    at = end + 1;
  }
}

void checkBlock(std::string_view block, std::size_t start, std::size_t index,
                const LSystem& grammar, BlockMistakes& mistakes) {
  const std::string set = "rule set " + std::to_string(index);
  const auto wide = std::find_if(block.begin(), block.end(),
                                 [](char c) { return !isAscii(c); });
  if (wide != block.end()) {
    const std::size_t at = static_cast<std::size_t>(wide - block.begin());
    if (block.substr(at, 3) == "\xE2\x88\x92") {
      mistakes.wide.add(start + at,
                        set + " has a Unicode minus, \"\xE2\x88\x92\"" +
                            ", where the turn is the ASCII \"-\"");
    } else {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(*wide)));
      mistakes.wide.add(start + at, set + " has the byte " + byte +
                                        ", above 127: a symbol is one byte, "
                                        "and the turtles read only ASCII");
    }
  }
  checkBrackets(block, start, set, mistakes.brackets);
  const std::size_t arrow = std::min(block.find("->"), block.find('='));
  if (arrow != std::string_view::npos) {
    // Its keys are then the arrow's sides, not keys anyone meant: one
    // warning says it.
    const std::string_view sign = block.substr(arrow, 1) == "=" ? "=" : "->";
    mistakes.arrow.add(start + arrow,
                       set + " has \"" + std::string(sign) +
                           "\" in it: a rule is written KEY:VALUE; as in "
                           "{F:F+F;}");
    return;
  }
  if (index >= grammar.ruleSets.size()) return;
  // Per kind, the first faulty key in the rule set's order and how many
  // there are: looked for in the block once, so that a block of a million
  // long keys costs a pass, not a search each.
  struct Faulty {
    const std::string* key = nullptr;
    std::size_t count = 0;
  };
  Faulty lineEnd;
  Faulty blank;
  Faulty longKey;
  for (const auto& [key, value] : grammar.ruleSets[index]) {
    Faulty& kind = key.find_first_of("\r\n") != std::string::npos    ? lineEnd
                   : key.find_first_of(kBlanks) != std::string::npos ? blank
                                                                     : longKey;
    if (&kind == &longKey &&
        (key.size() < 2 || !std::all_of(key.begin(), key.end(), isAscii))) {
      continue;  // a key of one byte, or one the byte above 127 explains
    }
    if (kind.count++ == 0) kind.key = &key;
  }
  const auto add = [&](const Faulty& kind, Mistake& mistake,
                       const std::string& what) {
    if (kind.count == 0) return;
    const std::string& key = *kind.key;
    std::size_t at = block.find(key);
    if (at == std::string_view::npos) at = 0;
    // A key that starts with a line end stands on the line after it.
    at = start + at + std::min(key.find_first_not_of("\r\n"), key.size());
    mistake.add(at, set + "'s key " + quoted(key) + what, kind.count);
  };
  add(lineEnd, mistakes.lineEnd,
      " has a line end in it, which a block keeps as it keeps every byte: "
      "write the block on one line");
  add(blank, mistakes.blank,
      " has a blank in it, which a block keeps as it keeps every byte: write "
      "the pair without blanks, as in {F:F+F;}");
  if (longKey.count > 0) {
    add(longKey, mistakes.longKey,
        " is " + std::to_string(longKey.key->size()) +
            " bytes long, and only keys of one byte rewrite");
  }
}

// Blocks as LSystem::parse finds them in the head, so that the n-th is rule
// set n. A "{" after the last "}" opens a block of the word's: its bytes
// are the word's, not looked at here.
void checkBlocks(std::string_view head, const LSystem& grammar,
                 BlockMistakes& mistakes) {
  std::size_t close = 0;
  std::size_t index = 0;
  do {
    const std::size_t open = head.find('{', close);
    close = head.find('}', open);
    const std::size_t start = open + 1;  // 0 when there is no "{"
    checkBlock(head.substr(start, close - start), start, index, grammar,
               mistakes);
    ++index;
  } while (head.find('{', close) < head.size());
}

std::vector<SettingLine> settingsOf(std::string_view head) {
  std::vector<SettingLine> settings;
  // Only whole lines above the first block.
  const std::size_t limit = head.find_first_of("{}");
  std::size_t line = 1;
  for (std::size_t at = 0; at < limit; ++line) {
    const std::size_t end = head.find('\n', at);
    if (end == std::string_view::npos || end > limit) break;
    const std::string_view text =
        trimmed(head.substr(at, end - at), std::string(kBlanks) + "\r");
    at = end + 1;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, colon);
    if (!isSettingName(name)) continue;
    const std::string_view value =
        trimmed(text.substr(colon + 1), std::string(kBlanks) + "\r");
    settings.push_back({name, value, line});
  }
  return settings;
}

// The first line of a bare word that reads as "KEY -> VALUE".
void checkArrowWord(std::string_view word, Mistake& mistake) {
  for (std::size_t at = 0; at < word.size();) {
    std::size_t end = word.find('\n', at);
    if (end == std::string_view::npos) end = word.size();
    const std::string_view line = word.substr(at, end - at);
    const std::size_t arrow = line.find("->");
    if (arrow != std::string_view::npos) {
      std::string key(trimmed(line.substr(0, arrow), " \t\r"));
      std::string value(trimmed(line.substr(arrow + 2), " \t\r"));
      // A word's turns and brackets before an arrow make it a word.
      if (!key.empty() && key.find_first_of("[]+-") == std::string::npos) {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        key.erase(std::remove_if(key.begin(), key.end(), blank), key.end());
        value.erase(std::remove_if(value.begin(), value.end(), blank),
                    value.end());
        std::string message =
            "the text has no block, so all of it is one word, but ";
        message += quoted(trimmed(line, " \t\r"));
        message += " reads as a rule: write it as a block, {";
        message += key;
        message += ':';
        message += value;
        message += ";}, before the starting word";
        mistake.add(at, std::move(message));
      }
    }
    at = end + 1;
  }
}

std::string listed(const std::vector<char>& letters) {
  if (letters.empty()) return "no letter";
  std::string list;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) list += i + 1 == letters.size() ? " and " : ", ";
    list += letters[i];
  }
  return list;
}

}  // namespace

bool isSettingName(std::string_view name) {
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

TextNotes readNotes(const RuleText& text, const LSystem& grammar) {
  TextNotes notes;
  if (text.bare()) {
    Mistake arrowWord;
    checkArrowWord(text.word, arrowWord);
    arrowWord.report(text.word, notes.warnings);
    return notes;
  }
  notes.settings = settingsOf(text.head);
  BlockMistakes mistakes;
  checkBlocks(text.head, grammar, mistakes);
  for (const Mistake* mistake :
       {&mistakes.lineEnd, &mistakes.blank, &mistakes.longKey, &mistakes.arrow,
        &mistakes.wide, &mistakes.brackets}) {
    mistake->report(text.head, notes.warnings);
  }
  return notes;
}

std::string drawsNothing(const LSystem& grammar, std::string_view draws,
                         std::string_view turtle, std::string_view advice) {
  // The bytes the word can ever hold: its own, and those of every
  // replacement of a byte it can hold, in any rule set.
  std::bitset<256> reached;
  std::vector<unsigned char> pending;
  const auto reach = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (!reached[byte]) {
        reached[byte] = true;
        pending.push_back(byte);
      }
    }
  };
  reach(grammar.word);
  while (!pending.empty()) {
    const std::string key(1, static_cast<char>(pending.back()));
    pending.pop_back();
    for (const RuleSet& rules : grammar.ruleSets) {
      const auto rule = rules.find(key);
      if (rule != rules.end()) reach(rule->second);
    }
  }
  if (std::any_of(draws.begin(), draws.end(), [&](char c) {
        return reached[static_cast<unsigned char>(c)];
      })) {
    return "";
  }
  std::vector<char> own;
  for (int c = 'A'; c <= 'z'; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && reached[static_cast<std::size_t>(c)]) {
      own.push_back(static_cast<char>(c));
    }
  }
  std::string message = "nothing to draw: " + std::string(turtle) + " " +
                        listed(std::vector<char>(draws.begin(), draws.end()));
  message +=
      own.empty()
          ? ", and the word never holds one"
          : ", and the word never holds one (its letters: " + listed(own) + ")";
  if (!advice.empty()) message += "; " + std::string(advice);
  return message;
}

}  // namespace sprout
