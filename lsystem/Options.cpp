/*
 * Turns the command line into one Options value and holds the help text. parseArguments walks the
 * arguments once from left to right, storing each option as it meets it and sending whole-number
 * values through parseNumber. Conditions that involve several options are tested only after the
 * walk, so they hold whatever order the options came in. Every refusal goes through usageError,
 * and a help or version request returns before those last tests. Nothing here opens the rule text
 * or a picture.
 */
#include "lsystem/Options.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "lsystem/Failure.h"

namespace sprout {

// One string built from adjacent literals, so each line needs its own \n. The extern declaration
// in the header gives this const its external linkage. The defaults quoted for --steps, --set and
// --from repeat the initializers in Options (1, 0 and 0): change both together.
const std::string_view kUsage =
    "usage: lsystem [--steps N] [--set K] [--from P] [--length | --text]\n"
    "               [--png PICTURE] [--svg PICTURE] [--fit] [--print] FILE\n"
    "       lsystem --turtle lines [--angle DEG] [--step PX] [--heading DEG]\n"
    "               [--scale PX] [--width PX] [--stroke COLOURS]\n"
    "               [--background COLOUR] [--thinning F] [--draw LETTERS]\n"
    "               [--move LETTERS] [--png PICTURE] [--svg PICTURE]\n"
    "               [--pdf PICTURE] [--fit] [--fill] [--exact] [--steps N]\n"
    "               ... FILE\n"
    "       lsystem --help\n"
    "       lsystem --version\n"
    "\n"
    "Reads a rule text from FILE, or from standard input when FILE is -,\n"
    "rewrites its word N times and prints the word.\n"
    "\n"
    "  --steps N      rewriting steps, 0 or more (default 1)\n"
    "  --set K        index of the rule set to apply, from 0 (default 0):\n"
    "                 the first block is 0, so --set 1 is the second block,\n"
    "                 which sprout's key 2 applies\n"
    "  --from P       rewrite only the branch that starts at position P\n"
    "                 (default 0; a negative P starts at the beginning)\n"
    "  --seed N       the seed of a rule-language text's random choices\n"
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
    "  --scale PX     pixels that a unit of the rule language's lengths,\n"
    "                 F(l), f(l), G(l) and g(l), goes (default 1)\n"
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
    "  --fill         fit the pictures to the figure drawn as large as\n"
    "                 600x400 holds it: every length scaled up or down\n"
    "                 evenly, the widths kept\n"
    "  --exact        draw a PNG line by line, not by blocks of the figure\n"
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
    "Rule language: a text with an \"axiom:\" line holds modules with\n"
    "parameters, F(1,x*2), and productions [LEFT <] PRED [> RIGHT] [: COND]\n"
    "-> SUCCESSOR [: WEIGHT], one a line; see lsystem(1). Without contexts it\n"
    "streams; --length counts modules where no condition or weight decides.\n"
    "\n"
    "Exit status: 0 on success; 1 when the input cannot be read or does "
    "not define\n"
    "the rule set, when a setting's value is bad, when memory runs out or "
    "when the\n"
    "output or a picture cannot be written; 2 for a usage error.\n";

namespace {

// Reads the whole of `text` as an Int from `lowest` up to the type's maximum. std::from_chars
// skips no blanks and takes no plus sign, and it takes a minus only for a signed Int, so --seed -1
// is refused as not being a whole number, while --steps -1 parses and is then refused as out of
// range.
template <typename Int>
Int parseNumber(std::string_view option, std::string_view text, Int lowest) {
  const Int highest = std::numeric_limits<Int>::max();
  Int value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const std::string quoted = "'" + std::string(text) + "'";
  // The form is tested before the range. On overflow from_chars still moves `stop` past all the
  // digits, so 99999999999 for an int reaches the range message, while 99999999999x stops short of
  // the end and is told it is not a whole number.
  if (error == std::errc::invalid_argument || stop != end || text.empty()) {
    usageError("option " + std::string(option) + " needs a whole number, not " +
               quoted);
  }
  // An overflow leaves `value` at its initial 0, which would pass the comparison with a `lowest`
  // of 0, so the error code has to be tested as well.
  if (error == std::errc::result_out_of_range || value < lowest) {
    usageError("option " + std::string(option) + " value " + quoted +
               " is out of range (" + std::to_string(lowest) + " to " +
               std::to_string(highest) + ")");
  }
  return value;
}

}  // namespace

// A repeated option that holds one value keeps the last one given. An error stops the walk where
// it stands, so a bad argument before --help is reported instead of the help.
Options parseArguments(int argc, char** argv) {
  Options options;
  bool sawInput = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone - has size 1 and so counts as the input name, meaning standard input. After --
    // everything is an input name, even a second -- or a name such as -x.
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
    // Returns at once: later arguments are not looked at, and the missing-input test after the
    // loop is not reached, so --help works without a FILE.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    // Compares the whole argument, so --length=3 does not match here. The nested conditional
    // yields a reference to one of the three fields, which is what gets set.
    if (arg == "--length" || arg == "--print" || arg == "--text") {
      (arg == "--length"  ? options.length
       : arg == "--print" ? options.print
                          : options.text) = true;
      continue;
    }
    // Splits at the first = only, so --png=a=b.png has the name --png and the value a=b.png.
    // Without an =, `eq` is npos and substr returns the whole argument.
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    if (name == "--fit" || isLineFlag(name)) {
      // Tests whether an = is present, not what follows it, so --fit= is refused too.
      if (eq != std::string_view::npos) {
        usageError("option " + std::string(name) + " takes no value");
      }
      if (name == "--fit") {
        options.pictures.fit = true;
      } else {
        setLineFlag(name, options.lines);
        // Recorded with an empty value beside the options that take one, in a single list, so that
        // replaying it over a text's settings keeps the order of the command line.
        options.givenLines.push_back({std::string(name), ""});
        // A figure filled to the window's size is fitted too.
        if (name == "--fill") options.pictures.fit = true;
      }
      continue;
    }
    const bool isPicture =
        name == "--png" || name == "--svg" || name == "--pdf";
    const bool isLine = isLineOption(name);
    // Comes before the value is fetched, so that an unknown name at the end of the line is
    // reported as unknown and not as lacking a value. An option added to the chain below must be
    // listed here too, since the chain's last else takes whatever is left to be --from.
    if (name != "--steps" && name != "--set" && name != "--from" &&
        name != "--seed" && !isPicture && !isLine) {
      usageError("unknown option '" + std::string(arg) + "'");
    }
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as it is, even when it starts with a dash: --from -5 and --png
      // - depend on this. Advancing `i` keeps the loop from reading the value again as an
      // argument.
      value = argv[++i];
    } else {
      usageError("option " + std::string(name) + " needs " +
                 (isPicture ? "a file name"
                  : isLine  ? "a value"
                            : "a number"));
    }
    if (isPicture) {
      // An empty path stands for a picture not asked for, so --png= would otherwise be dropped
      // without a word.
      if (value.empty()) {
        usageError("option " + std::string(name) + " needs a file name");
      }
      (name == "--png"   ? options.pictures.png
       : name == "--svg" ? options.pictures.svg
                         : options.pictures.pdf) = value;
    } else if (isLine) {
      setLineOption(name, value, options.lines);
      // Kept in two forms: applied to options.lines at once, and stored as strings to be applied
      // again after a text's own settings are known. The strings are copies of the argument's
      // characters.
      options.givenLines.push_back({std::string(name), std::string(value)});
    } else if (name == "--steps") {
      options.steps = parseNumber<int>(name, value, 0);
      // Tells an explicit --steps 1 from the default 1, which `steps` alone cannot do.
      options.stepsGiven = true;
    } else if (name == "--seed") {
      options.seed = parseNumber<std::uint64_t>(name, value, 0);
    } else if (name == "--set") {
      options.ruleSet = parseNumber<int>(name, value, 0);
    } else {
      // With the type's own minimum as `lowest`, negative positions are accepted and only a number
      // that does not fit 32 bits is out of range.
      options.from = parseNumber<std::int32_t>(
          name, value, std::numeric_limits<std::int32_t>::min());
    }
  }
  if (!sawInput) {
    usageError("no rule text given: name a file, or - for standard input");
  }
  const PictureRequest& pictures = options.pictures;
  // --fill has set `fit` as well, so this one test covers both flags, and the message names --fill
  // when that flag is set.
  if (pictures.fit && !pictures.any()) {
    usageError("option " +
               std::string(options.lines.fill ? "--fill" : "--fit") +
               " needs a picture: --png, --svg or --pdf");
  }
  // Each comparison counts as 0 or 1, so the sum is the number of pictures sent to standard
  // output: --png - --svg - gives 2 and is refused, --png - --svg a.svg gives 1 and passes.
  if ((pictures.png == "-") + (pictures.svg == "-") + (pictures.pdf == "-") >
      1) {
    usageError("only one picture can go to standard output");
  }
  if (options.length && options.text) {
    usageError(
        "options --length and --text print different things: "
        "choose one");
  }
  // The word or the text would be mixed into the picture's bytes on the same stream. With both
  // flags given, the message names --print.
  if ((options.print || options.text) && pictures.onStandardOutput()) {
    usageError(std::string("option ") + (options.print ? "--print" : "--text") +
               " needs standard output, which the picture takes");
  }
  return options;
}

}  // namespace sprout
