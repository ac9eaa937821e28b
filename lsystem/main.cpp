// lsystem: reads a rule text, rewrites its word a number of times and prints
// the result or draws it. See kUsage for the options and the exit statuses.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "file/AtomicFile.h"
#include "grammar/LSystem.h"
#include "grammar/LengthCounts.h"
#include "grammar/RuleText.h"
#include "grammar/StreamedRewrite.h"
#include "lsystem/Drawing.h"
#include "lsystem/Failure.h"
#include "lsystem/Length.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/LineOptions.h"
#include "lsystem/Output.h"
#include "lsystem/Progress.h"
#include "lsystem/TextSettings.h"

namespace {

using sprout::Failure;
using sprout::kRuntimeError;
using sprout::Output;
using sprout::Progress;
using sprout::usageError;

// The project's version, from CMake.
constexpr const char* kVersion = SPROUT_VERSION;

struct Options {
  bool help = false;
  bool version = false;
  bool length = false;
  bool print = false;  // the word too when every picture goes to a file
  bool text = false;   // the whole rule text, not only the word
  int steps = 1;
  int ruleSet = 0;
  std::int32_t from = 0;
  std::string input;  // a path, or "-" for standard input
  sprout::PictureRequest pictures;
  sprout::LineRequest lines;
  // The line options again, as given: they go over the text's settings.
  std::vector<sprout::GivenOption> givenLines;
};

constexpr std::string_view kUsage =
    "usage: lsystem [--steps N] [--set K] [--from P] [--length | --text]\n"
    "               [--png PICTURE] [--svg PICTURE] [--fit] [--print] FILE\n"
    "       lsystem --turtle lines [--angle DEG] [--step PX] [--heading DEG]\n"
    "               [--width PX] [--stroke COLOURS] [--background COLOUR]\n"
    "               [--thinning F] [--draw LETTERS] [--move LETTERS]\n"
    "               [--png PICTURE] [--svg PICTURE] [--pdf PICTURE] [--fit]\n"
    "               [--steps N] ... FILE\n"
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
    "  --length       print the length the word would have, not the word\n"
    "  --text         print the whole rule text: what stands up to the last }\n"
    "                 as it was read, then the word (sprout opens it)\n"
    "  --png PICTURE  draw the word into a PNG file\n"
    "  --svg PICTURE  draw the word into an SVG file\n"
    "  --fit          size the pictures to the figure, with an 8-pixel\n"
    "                 margin, instead of the window's 600x400\n"
    "  --print        print the word (or the text) when every picture goes\n"
    "                 to a file, which by itself prints nothing\n"
    "  --turtle T     draw with the squares turtle (the default) or lines\n"
    "\n"
    "With --turtle lines:\n"
    "  --pdf PICTURE  draw the word into a PDF file\n"
    "  --angle DEG    degrees that + and - turn (default 90)\n"
    "  --step PX      length of a line (default 10)\n"
    "  --heading DEG  start direction, counter-clockwise from the right\n"
    "                 (default 90: up)\n"
    "  --width PX     width of the lines (default 1)\n"
    "  --stroke COLOURS\n"
    "                 colour of the lines (default black); a list such as\n"
    "                 saddlebrown,forestgreen gives each branch depth the\n"
    "                 next one, the deepest the last\n"
    "  --background COLOUR\n"
    "                 colour behind the lines (default white)\n"
    "  --thinning F   each branch depth multiplies the width by F, more\n"
    "                 than 0 and at most 1 (default 1)\n"
    "  --draw LETTERS\n"
    "                 the letters that draw a line forward (default FG)\n"
    "  --move LETTERS\n"
    "                 the letters that move without drawing (default fg)\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             end of the options: FILE may then start with -\n"
    "\n"
    "Notation: each {key:value;key:value;...} block is one rule set, "
    "numbered from 0;\n"
    "the word is everything after the last }. A text without } is a bare "
    "word,\n"
    "taken whole, with no rule sets: the steps leave it as it is. "
    "Rewriting replaces each "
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
    "other bytes do not move it. A PICTURE of - is standard output. When "
    "the\n"
    "pictures go to files, nothing else is printed unless --print asks. A "
    "fitted PNG larger than 8192 pixels a side is "
    "scaled\n"
    "down to fit, with a note on standard error. Pictures are written to "
    "a\n"
    "temporary file beside them and renamed into place only when "
    "complete.\n"
    "\n"
    "Lines: with --turtle lines the word is drawn as the L-system literature\n"
    "draws it, anti-aliased, from the middle of the window: F and G draw a\n"
    "line forward, f and g move without drawing (or the letters that --draw\n"
    "and --move name; a letter in both draws), + turns left and - right, |\n"
    "turns around, [ saves and ] restores position and heading, other bytes\n"
    "do nothing. A colour is a name (black, white, red, forestgreen, ...) or\n"
    "#rrggbb. A PNG or PDF larger than 8192 pixels or 14400 points a side is\n"
    "scaled down to fit, with a note; an SVG or PDF holds every run of lines\n"
    "and its size grows with them, so a figure of more than 10000000 runs is\n"
    "refused for them (draw it as a PNG, which has no such limit).\n"
    "\n"
    "Settings: lines above the first block of the text, NAME: VALUE one a\n"
    "line, set the drawing options: NAME is one of turtle, angle, step,\n"
    "heading, width, stroke, background, thinning, draw and move, VALUE what\n"
    "the option takes (turtle: lines, angle: 60). An option on the command\n"
    "line overrides the text's; every other line is prose, kept as it stands.\n"
    "A value the option refuses is an error naming the line. A text that\n"
    "likely says what it does not mean gets a warning on standard error, and\n"
    "the command goes on: a key with blanks or a line end in it, or of more\n"
    "than one byte; = or -> in a block; a byte above 127 in one (a Unicode\n"
    "minus); a bare word written as a rule (F -> F+F); a picture of a word\n"
    "that never holds a letter its turtle draws with.\n"
    "\n"
    "Words of any size: when every replacement that the steps meet keeps the\n"
    "branch a branch, the word is written (or drawn) as it is made, in\n"
    "constant memory, and --length counts it without making it. For a branch\n"
    "closed by a ], a letter's replacement must be balanced (a[+a]a), a [\n"
    "with a rule must keep opening one ([+) and a ] keep closing one (-]); a\n"
    "branch that runs to the end of the word may also gain open brackets\n"
    "(a[). Other rule sets are rewritten in memory. A step that changes\n"
    "nothing ends the steps. On a terminal, a run of more than a second\n"
    "shows its progress on standard error.\n"
    "\n"
    "Exit status: 0 on success; 1 when the input cannot be read or does "
    "not define\n"
    "the rule set, when a setting's value is bad, when memory runs out or "
    "when the\n"
    "output or a picture cannot be written; 2 for a usage error.\n";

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
    if (arg == "--length" || arg == "--print" || arg == "--text") {
      (arg == "--length"  ? options.length
       : arg == "--print" ? options.print
                          : options.text) = true;
      continue;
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
    const bool isPicture =
        name == "--png" || name == "--svg" || name == "--pdf";
    const bool isLine = sprout::isLineOption(name);
    if (name != "--steps" && name != "--set" && name != "--from" &&
        !isPicture && !isLine) {
      usageError("unknown option '" + std::string(arg) + "'");
    }
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      usageError("option " + std::string(name) + " needs " +
                 (isPicture ? "a file name"
                  : isLine  ? "a value"
                            : "a number"));
    }
    if (isPicture) {
      if (value.empty()) {
        usageError("option " + std::string(name) + " needs a file name");
      }
      (name == "--png"   ? options.pictures.png
       : name == "--svg" ? options.pictures.svg
                         : options.pictures.pdf) = value;
    } else if (isLine) {
      sprout::setLineOption(name, value, options.lines);
      options.givenLines.push_back({std::string(name), std::string(value)});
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
  if (pictures.fit && !pictures.any()) {
    usageError("option --fit needs a picture: --png, --svg or --pdf");
  }
  if ((pictures.png == "-") + (pictures.svg == "-") + (pictures.pdf == "-") >
      1) {
    usageError("only one picture can go to standard output");
  }
  // Whether the line turtle draws, which its options and --pdf need, is
  // known once the text's settings are read (readTextDrawing).
  if (options.length && options.text) {
    usageError(
        "options --length and --text print different things: "
        "choose one");
  }
  if ((options.print || options.text) && pictures.onStandardOutput()) {
    usageError(std::string("option ") + (options.print ? "--print" : "--text") +
               " needs standard output, which the picture takes");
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

void checkRuleSet(const sprout::LSystem& grammar, int ruleSet) {
  const std::size_t defined = grammar.ruleSets.size();
  if (static_cast<std::size_t>(ruleSet) < defined) return;
  throw Failure{kRuntimeError, "rule set " + std::to_string(ruleSet) +
                                   " is not defined: the text defines " +
                                   std::to_string(defined) +
                                   (defined == 1 ? " rule set" : " rule sets")};
}

// A length in double precision, as the length's matrix powers need it: a
// number made from a 64-bit count, with += and *.
struct ApproximateLength {
  double value;
  explicit ApproximateLength(std::uint64_t count)
      : value(static_cast<double>(count)) {}
  explicit ApproximateLength(double figure) : value(figure) {}
  ApproximateLength& operator+=(const ApproximateLength& other) {
    value += other.value;
    return *this;
  }
  friend ApproximateLength operator*(const ApproximateLength& a,
                                     const ApproximateLength& b) {
    return ApproximateLength(a.value * b.value);
  }
};

// The word after the steps: streamed when every step leaves a branch for
// the next, rewritten in memory otherwise. Either way it is walked in pieces,
// as many times as needed.
class Word {
 public:
  Word(sprout::LSystem& grammar, const Options& options, Progress& progress)
      : grammar_(grammar),
        stream_(sprout::StreamedRewrite::plan(
            grammar, options.from, options.ruleSet,
            static_cast<std::uint64_t>(options.steps))) {
    if (stream_) {
      progress.step(stream_->steps(), 0);
      return;
    }
    for (int step = 0; step < options.steps; ++step) {
      // Every later step would give the same word again.
      if (sprout::rewriteChangesNothing(grammar, options.from,
                                        options.ruleSet)) {
        break;
      }
      grammar.rewrite(options.from, options.ruleSet);
      progress.step(static_cast<std::uint64_t>(step) + 1, grammar.word.size());
    }
  }

  std::string length(Progress& progress) const {
    if (!stream_) return std::to_string(grammar_.word.size());
    progress.phase(Progress::Phase::kCounting);
    return sprout::lengthText(stream_->counts(), [&](std::uint64_t levels) {
      progress.step(levels, 0);
    });
  }

  // The length as a figure for the progress line's share: counted in
  // doubles, so that it is exact up to 2^53, close beyond and infinite past
  // a double's range, and costs no more than a few matrix products however
  // long the word (the exact count may take a second, or refuse a length
  // too long to print, which still streams). Counted once, and only for a
  // progress line that shows.
  double size(Progress& progress) const {
    if (!stream_) return static_cast<double>(grammar_.word.size());
    if (!progress.shows()) return 0;
    if (!size_) {
      size_ = sprout::lengthOf<ApproximateLength>(stream_->counts()).value;
    }
    return *size_;
  }

  void walk(sprout::WordSink& sink) const {
    if (stream_) {
      stream_->write(sink);
      return;
    }
    // In pieces too, so that the progress moves while a long word is
    // written.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::string_view word = grammar_.word;
    for (std::size_t at = 0; at < word.size(); at += kPiece) {
      sink.write(word.substr(at, kPiece));
    }
  }

 private:
  const sprout::LSystem& grammar_;
  const std::optional<sprout::StreamedRewrite> stream_;
  mutable std::optional<double> size_;
};

// Hands the word's pieces to a drawing, counted for the progress line.
class PieceHandler : public sprout::WordSink {
 public:
  PieceHandler(const sprout::WordPieces& take, Progress& progress)
      : take_(take), progress_(progress) {}
  void write(std::string_view piece) override {
    take_(piece);
    progress_.wrote(piece.size());
  }

 private:
  const sprout::WordPieces& take_;
  Progress& progress_;
};

// Draws the pictures asked for, walking the word (streamed, it is made
// again at each walk) as often as the drawing needs. Returns its notes for
// standard error, which are written once the progress line is gone.
std::string draw(const Word& word, const Options& options, Progress& progress) {
  const sprout::PictureRequest& pictures = options.pictures;
  if (!pictures.any()) return "";
  const double size = word.size(progress);
  progress.phase(Progress::Phase::kDrawing);
  progress.expect(size);
  std::ostringstream notes;
  const sprout::WordWalk walk = [&](const sprout::WordPieces& take) {
    progress.walk();
    PieceHandler handler(take, progress);
    word.walk(handler);
  };
  if (options.lines.lines) {
    sprout::drawLinePictures(walk, pictures, options.lines, notes);
  } else {
    sprout::drawPictures(walk, pictures, notes);
  }
  return notes.str();
}

// Passes the word on to standard output and counts it.
class WordWriter : public sprout::WordSink {
 public:
  WordWriter(Output& out, Progress& progress)
      : out_(out), progress_(progress) {}
  void write(std::string_view piece) override {
    out_.write(piece);
    progress_.wrote(piece.size());
  }

 private:
  Output& out_;
  Progress& progress_;
};

int run(int argc, char** argv) {
  const Options options = parseArguments(argc, argv);
  Output out(STDOUT_FILENO, "standard output");
  if (options.help || options.version) {
    out.write(options.help
                  ? std::string(kUsage)
                  : std::string("lsystem (sprout) ") + kVersion + "\n");
    out.finish();
    return 0;
  }
  const std::string text = readInput(options.input);
  // Files and here-strings end in a line end that is not meant as a symbol.
  const sprout::RuleText parts = sprout::splitRuleText(text);
  sprout::LSystem grammar = sprout::grammarOf(parts);
  Options asked = options;
  // The drawing the text carries, under the command line's options; its
  // likely mistakes are said before the work starts, and the work goes on.
  sprout::TextDrawing drawing = sprout::readTextDrawing(
      parts, grammar, options.givenLines, options.pictures);
  asked.lines = std::move(drawing.lines);
  for (const std::string& warning : drawing.warnings) {
    static_cast<void>(sprout::writeError("lsystem: warning: " + warning));
  }
  if (parts.bare()) {
    // A bare word has no rule sets: nothing rewrites it, whatever the
    // steps. The empty set stands in for the one the steps would name.
    asked.steps = 0;
    asked.ruleSet = 0;
    grammar.ruleSets.emplace_back();
  }
  checkRuleSet(grammar, asked.ruleSet);

  Progress progress(static_cast<std::uint64_t>(asked.steps));
  const Word word(grammar, asked, progress);
  const sprout::PictureRequest& pictures = options.pictures;
  const std::string notes = draw(word, asked, progress);
  // Image tools stay quiet: with pictures, only what is asked for is
  // printed; a picture on standard output takes the word's place there.
  const bool printed = !pictures.any() || options.print || options.text ||
                       (options.length && !pictures.onStandardOutput());
  if (printed && options.length) {
    out.write(word.length(progress) + "\n");
  } else if (printed) {
    const double size = word.size(progress);
    progress.phase(Progress::Phase::kWriting);
    progress.expect(size);
    if (options.text) out.write(parts.head);
    WordWriter writer(out, progress);
    word.walk(writer);
    out.write("\n");
  }
  progress.finish();
  if (printed) out.finish();
  Output err(STDERR_FILENO, "standard error");
  err.write(notes);
  err.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sprout::removeTemporariesOnSignals();
  int status = kRuntimeError;
  std::string message;
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    status = failure.status;
    message = failure.message;
  } catch (const std::system_error& error) {
    // A reader of a picture that went away (SIGPIPE ignored) ends the
    // command quietly, as one of the word does.
    if (error.code() != std::errc::broken_pipe) message = error.what();
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  } catch (const std::exception& error) {
    message = error.what();
  }
  if (message.empty()) return status;
  // A message that cannot be written is a failed write too.
  if (!sprout::writeError("lsystem: " + message)) return kRuntimeError;
  return status;
}
