// lsystem: reads a rule text, rewrites its word a number of times and prints
// the result or draws it. See usage() for the options and the exit statuses.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "grammar/LSystem.h"
#include "lsystem/Drawing.h"
#include "lsystem/Failure.h"

namespace {

using sprout::Failure;
using sprout::kRuntimeError;
using sprout::kUsageError;

// The project's version, from CMake.
constexpr const char* kVersion = SPROUT_VERSION;

struct Options {
  bool help = false;
  bool version = false;
  int steps = 1;
  int ruleSet = 0;
  std::int32_t from = 0;
  std::string input;  // a path, or "-" for standard input
  sprout::PictureRequest pictures;
};

void usage(std::ostream& out) {
  out << "usage: lsystem [--steps N] [--set K] [--from P]\n"
         "               [--png PICTURE] [--svg PICTURE] [--fit] FILE\n"
         "       lsystem --help\n"
         "       lsystem --version\n"
         "\n"
         "Reads a rule text from FILE, or from standard input when FILE is -,\n"
         "rewrites its word N times and prints the word.\n"
         "\n"
         "  --steps N      rewriting steps, 0 or more (default 1)\n"
         "  --set K        index of the rule set to apply, from 0 (default 0)\n"
         "  --from P       rewrite only the branch that starts at position P\n"
         "                 (default 0; a negative P starts at the beginning)\n"
         "  --png PICTURE  draw the word into a PNG file as well\n"
         "  --svg PICTURE  draw the word into an SVG file as well\n"
         "  --fit          size the pictures to the figure, with an 8-pixel\n"
         "                 margin, instead of the window's 600x400\n"
         "  --help         print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Notation: each {key:value;key:value;...} block is one rule set, "
         "numbered from 0;\n"
         "the word is everything after the last }. Rewriting replaces each "
         "one-byte key,\n"
         "[ and ] open and close branches, and blanks are kept as written.\n"
         "A single line end at the end of the input is dropped.\n"
         "\n"
         "Pictures: the word is drawn as the sprout window draws a program, "
         "from (300, 100)\n"
         "facing down, one 8x8 black square on brown after every byte: a "
         "steps forward,\n"
         "+ and - turn ten degrees, [ saves and ] restores the turtle, r "
         "faces down;\n"
         "other bytes do not move it. A PICTURE of - is standard output, and "
         "the word\n"
         "is then not printed. A fitted PNG larger than 8192 pixels a side is "
         "scaled\n"
         "down to fit, with a note on standard error. Pictures are written to "
         "a\n"
         "temporary file beside them and renamed into place only when "
         "complete.\n"
         "\n"
         "Exit status: 0 on success, 1 when the input cannot be read or does "
         "not define\n"
         "the rule set or a picture cannot be written, 2 for a usage "
         "error.\n";
}

[[noreturn]] void usageError(const std::string& message) {
  throw Failure{kUsageError, message + " (try 'lsystem --help')"};
}

template <typename Int>
Int parseNumber(std::string_view option, std::string_view text, Int lowest) {
  const Int highest = std::numeric_limits<Int>::max();
  Int value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const std::string quoted = "'" + std::string(text) + "'";
  if (error == std::errc::invalid_argument || stop != end || text.empty()) {
    usageError("option " + std::string(option) + " needs a whole number, not " +
               quoted);
  }
  if (error == std::errc::result_out_of_range || value < lowest) {
    usageError("option " + std::string(option) + " value " + quoted +
               " is out of range (" + std::to_string(lowest) + " to " +
               std::to_string(highest) + ")");
  }
  return value;
}

// Accepts both "--steps N" and "--steps=N".
Options parseArguments(int argc, char** argv) {
  Options options;
  bool sawInput = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (sawInput) {
        usageError("unexpected extra argument '" + std::string(arg) +
                   "': only one rule text is read");
      }
      options.input = std::string(arg);
      sawInput = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    if (name == "--fit") {
      if (eq != std::string_view::npos) {
        usageError("option --fit takes no value");
      }
      options.pictures.fit = true;
      continue;
    }
    const bool isPicture = name == "--png" || name == "--svg";
    if (name != "--steps" && name != "--set" && name != "--from" &&
        !isPicture) {
      usageError("unknown option '" + std::string(arg) + "'");
    }
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      usageError("option " + std::string(name) + " needs " +
                 (isPicture ? "a file name" : "a number"));
    }
    if (isPicture) {
      if (value.empty()) {
        usageError("option " + std::string(name) + " needs a file name");
      }
      (name == "--png" ? options.pictures.png : options.pictures.svg) = value;
    } else if (name == "--steps") {
      options.steps = parseNumber<int>(name, value, 0);
    } else if (name == "--set") {
      options.ruleSet = parseNumber<int>(name, value, 0);
    } else {
      options.from = parseNumber<std::int32_t>(
          name, value, std::numeric_limits<std::int32_t>::min());
    }
  }
  if (!sawInput) {
    usageError("no rule text given: name a file, or - for standard input");
  }
  const sprout::PictureRequest& pictures = options.pictures;
  if (pictures.fit && pictures.png.empty() && pictures.svg.empty()) {
    usageError("option --fit needs a picture: --png or --svg");
  }
  if (pictures.png == "-" && pictures.svg == "-") {
    usageError("only one picture can go to standard output");
  }
  return options;
}

std::string readAll(std::FILE* file, const std::string& name) {
  std::string text;
  char buffer[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  if (std::ferror(file)) {
    throw Failure{kRuntimeError,
                  "cannot read " + name + ": " + std::strerror(errno)};
  }
  return text;
}

std::string readInput(const std::string& input) {
  if (input == "-") return readAll(stdin, "standard input");
  std::FILE* const file = std::fopen(input.c_str(), "rb");
  if (file == nullptr) {
    throw Failure{kRuntimeError,
                  "cannot open '" + input + "': " + std::strerror(errno)};
  }
  // Closed on every path, the throwing one included.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  return readAll(file, "'" + input + "'");
}

// Files and here-strings end in a line end that is not meant as a symbol.
void dropFinalLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
}

void checkRuleSet(const sprout::LSystem& grammar, int ruleSet) {
  const std::size_t defined = grammar.ruleSets.size();
  if (static_cast<std::size_t>(ruleSet) < defined) return;
  throw Failure{kRuntimeError, "rule set " + std::to_string(ruleSet) +
                                   " is not defined: the text defines " +
                                   std::to_string(defined) +
                                   (defined == 1 ? " rule set" : " rule sets")};
}

int run(int argc, char** argv) {
  const Options options = parseArguments(argc, argv);
  if (options.help) {
    usage(std::cout);
    return 0;
  }
  if (options.version) {
    std::cout << "lsystem (sprout) " << kVersion << '\n';
    return 0;
  }
  std::string text = readInput(options.input);
  dropFinalLineEnd(text);
  sprout::LSystem grammar(std::move(text));
  checkRuleSet(grammar, options.ruleSet);
  for (int step = 0; step < options.steps; ++step) {
    grammar.rewrite(options.from, options.ruleSet);
  }
  const sprout::PictureRequest& pictures = options.pictures;
  if (!pictures.png.empty() || !pictures.svg.empty()) {
    // The word in memory is handed over as one piece. A streamed word plugs
    // in here instead, as a WordWalk that runs the stream again at each call
    // (lsystem/Drawing.h).
    const std::string& word = grammar.word;
    sprout::drawPictures(
        [&word](const sprout::WordPieces& take) { take(word); }, pictures,
        std::cerr);
    if (pictures.png == "-" || pictures.svg == "-") return 0;
  }
  grammar.print();
  if (!std::cout) throw Failure{kRuntimeError, "cannot write the word"};
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::cerr << "lsystem: " << failure.message << '\n';
    return failure.status;
  } catch (const std::bad_alloc&) {
    std::cerr << "lsystem: out of memory\n";
    return kRuntimeError;
  } catch (const std::exception& error) {
    std::cerr << "lsystem: " << error.what() << '\n';
    return kRuntimeError;
  }
}
