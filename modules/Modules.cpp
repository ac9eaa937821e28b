#include "modules/Modules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <system_error>

#include "modules/Derivation.h"

namespace sprout::modules {

ParseError::ParseError(std::size_t line, const std::string& reason)
    : std::invalid_argument("line " + std::to_string(line) + ": " + reason),
      line_(line) {}

void Word::push(char symbol, const double* parameters, std::size_t count,
                std::uint64_t origin) {
  symbols.push_back(symbol);
  values.insert(values.end(), parameters, parameters + count);
  first.push_back(static_cast<std::uint32_t>(values.size()));
  origins.push_back(origin);
}

void Word::append(const Word& other, std::size_t begin, std::size_t end) {
  if (begin >= end) return;
  // Each array at once. The parameters' starts move by what this word
  // held before them, modulo 2^32 as each start is kept.
  symbols.append(other.symbols, begin, end - begin);
  origins.insert(origins.end(), other.origins.data() + begin,
                 other.origins.data() + end);
  const std::uint32_t from = other.first[begin];
  const std::uint32_t shift = static_cast<std::uint32_t>(values.size()) - from;
  values.insert(values.end(), other.values.data() + from,
                other.values.data() + other.first[end]);
  const std::size_t at = first.size();
  first.resize(at + (end - begin));
  std::uint32_t* f = first.data() + at;
  const std::uint32_t* source = other.first.data() + begin + 1;
  for (std::size_t k = 0; k < end - begin; ++k) f[k] = source[k] + shift;
}

void SymbolIndex::add(unsigned char symbol, std::uint32_t production) {
  if (symbol >= slot_.size()) slot_.resize(symbol + std::size_t{1}, 0);
  if (slot_[symbol] == 0) {
    lists_.emplace_back();
    slot_[symbol] = static_cast<std::uint16_t>(lists_.size());
  }
  lists_[slot_[symbol] - 1U].push_back(production);
}

std::size_t SymbolIndex::heapBytes() const {
  std::size_t bytes = slot_.capacity() * sizeof(std::uint16_t) +
                      lists_.capacity() * sizeof(std::vector<std::uint32_t>);
  for (const auto& list : lists_) {
    bytes += list.capacity() * sizeof(std::uint32_t);
  }
  return bytes;
}

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view s) {
  const auto begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(kBlanks);
  return s.substr(begin, end - begin + 1);
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool isSymbol(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '(':
    case ')':
    case ',':
    case ':':
    case '<':
    case '>':
    case '#':
    case '=':
      return false;
    default:
      return true;
  }
}

bool isName(std::string_view s) {
  if (s.empty()) return false;
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(s[0])) return false;
  for (char c : s) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The position of the first `c` outside parentheses, or npos.
std::size_t findTop(std::string_view s, char c, std::size_t from = 0) {
  int depth = 0;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')') {
      --depth;
    } else if (s[i] == c && depth <= 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// A module as written: its symbol and its parameters' texts.
struct Written {
  char symbol;
  std::vector<std::string_view> parameters;
};

std::vector<Written> splitModules(std::string_view s) {
  std::vector<Written> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '(') {
      if (out.empty()) throw std::invalid_argument("a '(' without a module");
      if (!out.back().parameters.empty()) {
        throw std::invalid_argument("a second parameter list");
      }
      int depth = 1;
      std::size_t j = i + 1;
      std::size_t start = j;
      std::vector<std::string_view> parameters;
      for (; j < s.size() && depth > 0; ++j) {
        if (s[j] == '(') {
          ++depth;
        } else if (s[j] == ')') {
          if (--depth == 0) parameters.push_back(s.substr(start, j - start));
        } else if (s[j] == ',' && depth == 1) {
          parameters.push_back(s.substr(start, j - start));
          start = j + 1;
        }
      }
      if (depth > 0) throw std::invalid_argument("an unclosed parenthesis");
      if (parameters.size() == 1 && trim(parameters[0]).empty()) {
        throw std::invalid_argument("an empty parameter list");
      }
      out.back().parameters = std::move(parameters);
      i = j;
      continue;
    }
    if (c == ')') throw std::invalid_argument("a ')' without its '('");
    // A book's modules this reader does not build, refused rather than
    // read as plain symbols.
    const bool letterAfter =
        i + 1 < s.size() && ((s[i + 1] >= 'A' && s[i + 1] <= 'Z') ||
                             (s[i + 1] >= 'a' && s[i + 1] <= 'z'));
    if (c == '?' && letterAfter) {
      throw std::invalid_argument("query modules (?" +
                                  std::string(1, s[i + 1]) +
                                  ") are not supported");
    }
    if (c == '~') {
      throw std::invalid_argument(
          "surfaces (~" + (letterAfter ? std::string(1, s[i + 1]) : "") +
          ") are not supported");
    }
    // A symbol is a byte; a whole character of more than one (a book's
    // "∧", say) would be read silently as bytes of symbols.
    if (!isSymbol(c) || (static_cast<unsigned char>(c) >= 0x80 &&
                         characterAt(s, i)[0] != '\\')) {
      throw std::invalid_argument("'" + characterAt(s, i) +
                                  "' where a module was expected");
    }
    out.push_back({c, {}});
    ++i;
  }
  return out;
}

bool parseCount(std::string_view s, std::uint64_t& out) {
  s = trim(s);
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && result.ec == std::errc() &&
         result.ptr == s.data() + s.size();
}

bool parseNumber(std::string_view s, double& out) {
  s = trim(s);
  if (s.empty() ||
      !(s[0] == '.' || s[0] == '+' || (s[0] >= '0' && s[0] <= '9'))) {
    return false;
  }
  const std::string token(s);
  char* end = nullptr;
  out = std::strtod(token.c_str(), &end);
  return end == token.c_str() + token.size() && std::isfinite(out);
}

// The book's typography, each form with the ASCII it stands for: read as
// that, so that a text copied from the page derives what its ASCII typing
// derives. "°", "ε", "δ", "ω" and "p:" are read where they stand (the
// expressions, the successor, the header line, the axiom's key, the label).
struct BookForm {
  std::string_view printed;
  std::string_view ascii;
};
constexpr BookForm kBookForms[] = {
    {"\xE2\x86\x92", "->"},  // the arrow
    {"\xE2\x88\x92", "-"},   // the minus sign
    {"\xE2\x89\xA4", "<="}, {"\xE2\x89\xA5", ">="},
    {"\xE2\x89\xA0", "!="}, {"\xE2\x88\x97", "*"},  // the asterisk operator
    {"\xC3\x97", "*"},                              // the multiplication sign
};

// The axiom's key as a book prints it.
constexpr std::string_view kOmega = "\xCF\x89";
// The header's angle, "n=5, δ=25.7°".
constexpr std::string_view kDelta = "\xCE\xB4";
// The empty successor.
constexpr std::string_view kEpsilon = "\xCE\xB5";

// `line` with the book's forms read as ASCII and its "/* ... */" comments
// as a blank, into `out`; false when there is nothing to read so (no byte
// above 127 and no "/*"), and `out` is left alone. A "/*" after the "#"
// that starts a line's comment is the comment's.
bool readBookForms(std::string_view line, std::string& out) {
  const bool wide = std::any_of(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
  if (!wide && line.find("/*") == std::string_view::npos) return false;
  const std::string_view t = trim(line);
  const bool ownHash = startsWith(t, "#define") || startsWith(t, "#ignore");
  std::size_t comment = line.find('#');
  if (ownHash && comment != std::string_view::npos) {
    comment = line.find('#', comment + 1);
  }
  if (comment == std::string_view::npos) comment = line.size();
  out.clear();
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (i < comment && line.substr(i, 2) == "/*") {
      const std::size_t close = line.find("*/", i + 2);
      if (close == std::string_view::npos) {
        throw std::invalid_argument("a comment '/*' without its '*/'");
      }
      out.push_back(' ');
      i = close + 2;
      if (comment < i) {
        // The "#" was the comment's: the line's own comment starts later.
        comment = line.find('#', i);
        if (comment == std::string_view::npos) comment = line.size();
      }
      continue;
    }
    bool read = false;
    for (const BookForm& form : kBookForms) {
      if (line.substr(i, form.printed.size()) == form.printed) {
        out += form.ascii;
        i += form.printed.size();
        read = true;
        break;
      }
    }
    if (!read) out.push_back(line[i++]);
  }
  return true;
}

// A production's label: "p" and digits, or "p" alone as a book labels a
// text's one production.
bool isLabel(std::string_view s) {
  return !s.empty() && s[0] == 'p' &&
         s.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

bool drawingSetting(std::string_view key) {
  static constexpr std::string_view kKeys[] = {
      "turtle",     "step",     "heading", "width", "stroke",
      "background", "thinning", "draw",    "move",  "scale"};
  for (std::string_view k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

class Reader {
 public:
  ModuleText run(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
      const auto end = text.find('\n', start);
      if (end == std::string_view::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Each line as its ASCII typing, kept apart only where it differs.
    std::vector<std::string_view> read = lines;
    std::deque<std::string> readOwn;
    std::string ascii;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      line_ = n + 1;
      guard([&] {
        if (readBookForms(lines[n], ascii)) {
          readOwn.push_back(std::move(ascii));
          read[n] = readOwn.back();
        }
      });
    }
    // Constants first, so that a define may stand after the line using it.
    for (std::size_t n = 0; n < lines.size(); ++n) {
      line_ = n + 1;
      guard([&] { readDefine(read[n]); });
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
      line_ = n + 1;
      raw_ = lines[n];
      guard([&] { readLine(read[n]); });
    }
    unpaired_.report(out_.warnings);
    if (!axiomSeen_) {
      // Named at the text's last line, where the reader looked last.
      const bool newline = !text.empty() && text.back() == '\n';
      throw ParseError(
          std::max<std::size_t>(1, lines.size() - (newline ? 1 : 0)),
          "no axiom");
    }
    for (RuleSet& set : out_.ruleSets) {
      for (std::uint32_t i = 0; i < set.productions.size(); ++i) {
        const Production& p = set.productions[i];
        set.bySymbol.add(static_cast<unsigned char>(p.predecessor.symbol), i);
      }
    }
    // Grown one "set:" at a time, the list may hold near twice its sets.
    out_.ruleSets.shrink_to_fit();
    return std::move(out_);
  }

 private:
  template <typename F>
  void guard(F&& f) {
    try {
      f();
    } catch (const ParseError&) {
      throw;
    } catch (const std::invalid_argument& e) {
      throw ParseError(line_, e.what());
    }
  }

  // The line without its comment; "#define" and "#ignore:" are kept.
  static std::string_view content(std::string_view line) {
    const std::string_view t = trim(line);
    if (startsWith(t, "#define") || startsWith(t, "#ignore")) {
      // Their own "#" is no comment; a later one is.
      return trim(t.substr(0, std::min(t.find('#', 1), t.size())));
    }
    return trim(line.substr(0, std::min(line.find('#'), line.size())));
  }

  void readDefine(std::string_view raw) {
    const std::string_view line = content(raw);
    std::string_view name;
    std::string_view value;
    if (startsWith(line, "#define")) {
      const std::string_view rest = trim(line.substr(7));
      const auto blank = rest.find_first_of(kBlanks);
      name = rest.substr(0, blank);
      value = blank == std::string_view::npos ? std::string_view{}
                                              : trim(rest.substr(blank));
    } else if (startsWith(line, "define") &&
               startsWith(trim(line.substr(6)), ":")) {
      const std::string_view rest = trim(trim(line.substr(6)).substr(1));
      const auto equals = rest.find('=');
      if (equals == std::string_view::npos) {
        throw std::invalid_argument("a define without '='");
      }
      name = trim(rest.substr(0, equals));
      value = trim(rest.substr(equals + 1));
    } else {
      return;
    }
    if (!isName(name)) {
      throw std::invalid_argument("'" + std::string(name) +
                                  "' is not a name to define");
    }
    const double v = constant(value);
    constants_[std::string(name)] = v;
  }

  double constant(std::string_view text) {
    const Expression e = Expression::compile(
        text, [](std::string_view) { return std::optional<std::uint32_t>(); },
        constants());
    const double v = e.evaluate(nullptr);
    if (!std::isfinite(v))
      throw std::invalid_argument("a value that is not finite");
    return v;
  }

  Expression::Constants constants() const {
    return [this](std::string_view name) -> std::optional<double> {
      const auto found = constants_.find(std::string(name));
      if (found == constants_.end()) return std::nullopt;
      return found->second;
    };
  }

  void readLine(std::string_view ascii) {
    const std::string_view line = content(ascii);
    if (line.empty() || startsWith(line, "#define")) return;
    if (startsWith(line, "#ignore")) {
      const std::string_view rest = trim(line.substr(7));
      if (!startsWith(rest, ":"))
        throw std::invalid_argument("'#ignore' without ':'");
      readIgnore(rest.substr(1));
      return;
    }
    // A setting is a known key and ':'; anything else with an arrow is a
    // production.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view key = trim(line.substr(0, colon));
      const std::string_view value = trim(line.substr(colon + 1));
      if (readSetting(key, value)) return;
    }
    if (line.find("->") != std::string_view::npos) {
      readProduction(line);
      return;
    }
    if (readHeader(line)) return;
    if (colon != std::string_view::npos &&
        isLabel(trim(line.substr(0, colon)))) {
      throw std::invalid_argument("a production without its arrow '->'");
    }
    if (colon != std::string_view::npos &&
        isName(trim(line.substr(0, colon)))) {
      throw std::invalid_argument(
          "unknown setting '" + std::string(trim(line.substr(0, colon))) + "'");
    }
    throw std::invalid_argument("neither a setting nor a production (no '->')");
  }

  void readIgnore(std::string_view symbols) {
    for (char c : symbols) {
      if (c == ' ' || c == '\t' || c == '\r') continue;
      out_.ignore.set(static_cast<unsigned char>(c));
    }
  }

  // The header a book prints above a figure's text, "n=5, δ=25.7°"
  // (either part alone too): its steps and angle. False for a line that
  // does not start as one.
  bool readHeader(std::string_view line) {
    const auto keyOf = [](std::string_view part) {
      return trim(part.substr(0, part.find('=')));
    };
    const std::string_view first = keyOf(line.substr(0, findTop(line, ',')));
    if ((first != "n" && first != kDelta) ||
        line.find('=') == std::string_view::npos) {
      return false;
    }
    for (std::size_t start = 0; start <= line.size();) {
      std::size_t end = findTop(line, ',', start);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view part = line.substr(start, end - start);
      const std::string_view key = keyOf(part);
      const auto equals = part.find('=');
      const std::string_view value = equals == std::string_view::npos
                                         ? std::string_view()
                                         : trim(part.substr(equals + 1));
      if (key == "n" && equals != std::string_view::npos) {
        std::uint64_t steps = 0;
        if (!parseCount(value, steps)) {
          throw std::invalid_argument("steps that are not a whole number");
        }
        out_.steps = steps;
      } else if (key == kDelta && equals != std::string_view::npos) {
        out_.angle = constant(value);
      } else {
        throw std::invalid_argument("'" + std::string(trim(part)) +
                                    "' in a header line, which holds n=STEPS "
                                    "and \xCE\xB4=ANGLE");
      }
      start = end + 1;
    }
    return true;
  }

  bool readSetting(std::string_view key, std::string_view value) {
    if (key == "homomorphism" || key == "decomposition") {
      throw std::invalid_argument(std::string(key) + "s ('" + std::string(key) +
                                  ":') are not supported");
    }
    if (key == "axiom" || key == kOmega) {
      if (axiomSeen_) throw std::invalid_argument("a second axiom");
      // The line its word is written back to, or the text would be saved
      // with the word it was opened with.
      if (!isAxiomLine(raw_)) {
        throw std::invalid_argument(
            "an axiom line that the word cannot be written back to");
      }
      axiomSeen_ = true;
      readAxiom(value);
    } else if (key == "angle") {
      out_.angle = constant(value);
    } else if (key == "seed") {
      std::uint64_t seed = 0;
      if (!parseCount(value, seed)) {
        throw std::invalid_argument("a seed that is not a whole number");
      }
      out_.seed = seed;
    } else if (key == "steps") {
      std::uint64_t steps = 0;
      if (!parseCount(value, steps)) {
        throw std::invalid_argument("steps that are not a whole number");
      }
      out_.steps = steps;
    } else if (key == "ignore") {
      readIgnore(value);
    } else if (key == "define") {
      // Read in the first pass.
    } else if (key == "set") {
      // Productions before the first "set:" are rule set 0; a text that
      // starts with "set:" has its first set as set 0 too.
      if (setSeen_ || !out_.ruleSets.back().productions.empty()) {
        out_.ruleSets.emplace_back();
      }
      setSeen_ = true;
    } else if (drawingSetting(key)) {
      out_.settings.emplace_back(std::string(key), std::string(value));
      out_.settingLines.push_back(line_);
    } else {
      return false;
    }
    return true;
  }

  void readAxiom(std::string_view text) {
    const std::vector<Written> modules = splitModules(text);
    std::vector<double> values;
    for (std::size_t i = 0; i < modules.size(); ++i) {
      values.clear();
      for (std::string_view p : modules[i].parameters)
        values.push_back(constant(p));
      out_.axiom.push(modules[i].symbol, values.data(), values.size(),
                      childOrigin(kRootOrigin, i));
    }
  }

  // Binds a predecessor's or context's names to the next slots.
  std::vector<Pattern> patterns(std::string_view text,
                                std::map<std::string, std::uint32_t>& names,
                                std::uint32_t& slots) {
    std::vector<Pattern> out;
    for (const Written& w : splitModules(text)) {
      Pattern p{w.symbol, static_cast<std::uint32_t>(w.parameters.size()),
                slots};
      for (std::string_view parameter : w.parameters) {
        const std::string name(trim(parameter));
        if (!isName(name)) {
          throw std::invalid_argument("'" + name + "' is not a parameter name");
        }
        if (!names.emplace(name, slots).second) {
          throw std::invalid_argument("the name '" + name + "' is bound twice");
        }
        ++slots;
      }
      out.push_back(p);
    }
    return out;
  }

  void readProduction(std::string_view line) {
    RuleSet& set = out_.ruleSets.back();
    Production p;
    p.line = line_;
    // An optional label "pN:", or "p:" as a book labels a text's one
    // production (so a module p without parameters takes its condition
    // after a "* <": "* < p : N > 1 -> q").
    if (!line.empty() && line[0] == 'p') {
      std::size_t i = 1;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
      const std::string_view after = trim(line.substr(i));
      if (startsWith(after, ":")) line = trim(after.substr(1));
    }
    const auto arrow = line.find("->");
    std::string_view left = line.substr(0, arrow);
    std::string_view right = line.substr(arrow + 2);
    // A weight over the arrow, "-(.33)->", as a book prints a probability.
    std::optional<double> overArrow;
    if (const std::string_view l = trim(left);
        !l.empty() && l.back() == ')' &&
        l.rfind('(') != std::string_view::npos) {
      const auto open = l.rfind('(');
      const std::string_view dash = trim(l.substr(0, open));
      const std::string_view written =
          trim(l.substr(open + 1, l.size() - open - 2));
      double weight = 0.0;
      if (!dash.empty() && dash.back() == '-') {
        if (startsWith(written, "-") &&
            parseNumber(written.substr(1), weight) && weight != 0) {
          throw std::invalid_argument("a negative weight: '" +
                                      std::string(written) + "'");
        }
        // A name there is the parameter of a predecessor "-".
        if (parseNumber(written, weight)) {
          overArrow = weight;
          left = dash.substr(0, dash.size() - 1);
        }
      }
    }

    std::string_view contexts = left;
    std::string_view condition;
    if (const auto colon = findTop(left, ':');
        colon != std::string_view::npos) {
      contexts = left.substr(0, colon);
      condition = trim(left.substr(colon + 1));
      if (condition.empty()) throw std::invalid_argument("an empty condition");
      // A book's condition that always holds.
      if (condition == "*") condition = {};
    }
    std::string_view before;
    std::string_view after;
    if (const auto lt = findTop(contexts, '<'); lt != std::string_view::npos) {
      before = contexts.substr(0, lt);
      contexts = contexts.substr(lt + 1);
      if (findTop(contexts, '<') != std::string_view::npos) {
        throw std::invalid_argument("a second '<'");
      }
    }
    if (const auto gt = findTop(contexts, '>'); gt != std::string_view::npos) {
      after = contexts.substr(gt + 1);
      contexts = contexts.substr(0, gt);
      if (findTop(after, '>') != std::string_view::npos ||
          findTop(after, '<') != std::string_view::npos) {
        throw std::invalid_argument("a context out of place");
      }
    }
    // A whole context "*" matches any neighbour and none, as no context
    // does: "* < + > * -> -" is "+ -> -".
    if (trim(before) == "*") before = {};
    if (trim(after) == "*") after = {};
    std::map<std::string, std::uint32_t> names;
    std::uint32_t slots = 0;
    p.left = patterns(before, names, slots);
    for (const Pattern& q : p.left) {
      if (q.symbol == '[' || q.symbol == ']') {
        throw std::invalid_argument("a left context holds no brackets");
      }
    }
    const std::vector<Pattern> predecessor = patterns(contexts, names, slots);
    if (predecessor.empty())
      throw std::invalid_argument("a production without a module");
    if (predecessor.size() > 1) {
      throw std::invalid_argument("a predecessor of more than one module");
    }
    p.predecessor = predecessor[0];
    p.right = patterns(after, names, slots);
    p.slots = slots;

    const Expression::Slots slotOf =
        [&names](std::string_view name) -> std::optional<std::uint32_t> {
      const auto found = names.find(std::string(name));
      if (found == names.end()) return std::nullopt;
      return found->second;
    };
    if (!condition.empty()) {
      p.condition =
          Expression::compileCondition(condition, slotOf, constants());
    }
    if (const auto colon = findTop(right, ':');
        colon != std::string_view::npos) {
      double weight = 0.0;
      const std::string_view written = trim(right.substr(colon + 1));
      if (startsWith(written, "-") && parseNumber(written.substr(1), weight) &&
          weight != 0) {
        throw std::invalid_argument("a negative weight: '" +
                                    std::string(written) + "'");
      }
      if (!parseNumber(written, weight)) {
        throw std::invalid_argument("a weight that is not a number: '" +
                                    std::string(trim(right.substr(colon + 1))) +
                                    "'");
      }
      if (overArrow) {
        throw std::invalid_argument(
            "two weights, over the arrow and after the successor");
      }
      p.weight = weight;
      right = right.substr(0, colon);
    }
    if (overArrow) p.weight = overArrow;
    if (trim(right) == kEpsilon) right = {};
    // Read as written, but most likely not meant: a warning.
    std::size_t depth = 0;
    bool closesEarly = false;
    for (const Written& w : splitModules(right)) {
      if (w.symbol == '[') ++depth;
      if (w.symbol == ']') {
        closesEarly = closesEarly || depth == 0;
        depth -= depth > 0 ? 1 : 0;
      }
      Product product{w.symbol, {}};
      for (std::string_view e : w.parameters) {
        product.parameters.push_back(
            Expression::compile(e, slotOf, constants()));
      }
      p.successor.push_back(std::move(product));
    }
    if (closesEarly) {
      unpaired_.add(line_, "a ']' without its '['");
    } else if (depth > 0) {
      unpaired_.add(line_, "a '[' without its ']'");
    }
    set.contexts = set.contexts || !p.left.empty() || !p.right.empty();
    set.conditions = set.conditions || p.condition.has_value();
    set.weights = set.weights || p.weight.has_value();
    set.slots = std::max(set.slots, p.slots);
    set.productions.push_back(std::move(p));
  }

  // A warning said once, at its first line, with the number of others.
  class Warning {
   public:
    void add(std::size_t line, std::string_view what) {
      if (count_++ == 0) {
        line_ = line;
        what_ = what;
      }
    }
    void report(std::vector<std::string>& warnings) const {
      if (count_ == 0) return;
      std::string said = "line " + std::to_string(line_) +
                         ": a successor whose brackets do not pair, with " +
                         what_;
      if (count_ > 1) {
        said += " (and " + std::to_string(count_ - 1) + " more like it)";
      }
      warnings.push_back(std::move(said));
    }

   private:
    std::size_t count_ = 0;
    std::size_t line_ = 0;
    std::string what_;
  };

  ModuleText out_;
  Warning unpaired_;
  std::map<std::string, double> constants_;
  std::size_t line_ = 0;
  std::string_view raw_;  // the line being read, as written
  bool axiomSeen_ = false;
  bool setSeen_ = false;
};

}  // namespace

namespace {

// The key of an axiom line, "axiom" or a book's "ω", or empty.
std::string_view axiomKey(std::string_view line) {
  const std::string_view t = trim(line);
  for (const std::string_view key : {std::string_view("axiom"), kOmega}) {
    if (startsWith(t, key) && startsWith(trim(t.substr(key.size())), ":")) {
      return key;
    }
  }
  return {};
}

}  // namespace

bool isAxiomLine(std::string_view line) { return !axiomKey(line).empty(); }

bool isModuleText(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (isAxiomLine(text.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

void writeWithAxiom(std::string_view text,
                    const std::function<void(TextSink&)>& word, TextSink& out) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    if (const std::string_view key = axiomKey(line.substr(0, line.find('\n')));
        !key.empty()) {
      // The line keeps its own key, as the text's writer typed it.
      out.write(key);
      out.write(": ");
      word(out);
      out.write("\n");
    } else {
      out.write(line);
      if (end == text.size() && line.back() != '\n') out.write("\n");
    }
    start = end;
  }
}

ModuleText parse(std::string_view text) { return Reader().run(text); }

void printNumberByDigits(double value, std::string& out) {
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  // The fewest significant digits that read back as the same double: the
  // correctly rounded ones of each length, shortest first (when any string
  // of n digits reads back, the nearest one does).
  std::string digits;
  int exponent = 0;  // of the first digit
  if (value == 0) {
    digits = "0";
  } else {
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
      std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
      if (std::strtod(buffer, nullptr) == value) break;
    }
    const char* e = std::strchr(buffer, 'e');
    for (const char* c = buffer; c < e; ++c) {
      if (*c != '.') digits.push_back(*c);
    }
    exponent = std::atoi(e + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }
  // Fixed or scientific, whichever is shorter, fixed on a tie.
  const int n = static_cast<int>(digits.size());
  const int absExponent = exponent < 0 ? -exponent : exponent;
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
  const int fixed = exponent >= n - 1 ? exponent + 1
                    : exponent >= 0   ? n + 1
                                      : 1 + 1 - exponent - 1 + n;
  if (fixed <= scientific) {
    if (exponent >= n - 1) {
      // An integer in full: its exact digits, not the shortest ones padded
      // with zeros, as std::to_chars writes it.
      char buffer[320];
      std::snprintf(buffer, sizeof buffer, "%.0f", value);
      out += buffer;
    } else if (exponent >= 0) {
      out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exponent) + 1,
                 std::string::npos);
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  if (absExponent < 10) out.push_back('0');
  out += std::to_string(absExponent);
}

void printNumber(double value, std::string& out) {
#if defined(__EMSCRIPTEN__)
  // The browser build's library has no std::to_chars for doubles.
  printNumberByDigits(value, out);
#else
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
#endif
}

namespace {

void printModule(const Word& word, std::size_t i, std::string& out) {
  out.push_back(word.symbols[i]);
  const std::size_t n = word.parameterCount(i);
  if (n == 0) return;
  out.push_back('(');
  const double* p = word.parameters(i);
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out.push_back(',');
    printNumber(p[k], out);
  }
  out.push_back(')');
}

}  // namespace

std::string print(const Word& word) {
  std::string out;
  out.reserve(word.size() + word.values.size() * 4);
  for (std::size_t i = 0; i < word.size(); ++i) printModule(word, i, out);
  return out;
}

void print(const Word& word, std::size_t begin, std::size_t end,
           TextSink& sink) {
  std::string buffer;
  for (std::size_t i = begin; i < end; ++i) {
    printModule(word, i, buffer);
    if (buffer.size() >= 1 << 16) {
      sink.write(buffer);
      buffer.clear();
    }
  }
  if (!buffer.empty()) sink.write(buffer);
}

}  // namespace sprout::modules
