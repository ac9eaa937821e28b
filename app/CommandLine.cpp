/*
 * Turns the arguments into a Start in two stages. A single pass over argv collects the source, the
 * destination and the line options, and returns early with an exit status for help, version or a
 * mistake. Without a source the Start goes back with no document; otherwise the document is read
 * and opened, and its drawing is built in layers: the text's own settings, its settings lines,
 * then the command line's options again. That is why the options are parsed twice, and why the
 * copy in start.lines from the first pass is replaced at the end.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/Saving.h"

namespace sprout {

namespace {

constexpr const char* kVersion = SPROUT_VERSION;

// The numbers in this text are typed by hand. The 5 seconds, for one, must follow kAskedForMs in
// DesktopSaving.cpp, which the message of saveDocument also spells out.
constexpr std::string_view kUsage =
    "usage: sprout [--output FILE] [--turtle lines [LINE-OPTION]...] "
    "[RULE-TEXT]\n"
    "       sprout --help\n"
    "       sprout --version\n"
    "\n"
    "With no argument, opens a window with a small figure of squares:\n"
    "rest the pointer on a square to select it, press a button and drag to\n"
    "grow branches toward the pointer; any key or closing the window ends.\n"
    "\n"
    "With a RULE-TEXT file (- for standard input), as lsystem reads it,\n"
    "the window draws its word and edits it:\n"
    "  1 to 9         rewrite the branch from the selected command with rule\n"
    "                 set 1 to 9 (the whole word when nothing is selected);\n"
    "                 lsystem's --set counts the same sets from 0: key 2 is\n"
    "                 'lsystem --set 1'\n"
    "  Delete, x      prune the branch from the selected command\n"
    "  u, Ctrl+Z      undo; U, Ctrl+R, Ctrl+Shift+Z or Ctrl+Y redo (a whole\n"
    "                 drag is one change)\n"
    "  s, Ctrl+S      save (over a file changed on disk since it was read:\n"
    "                 s again within 5 seconds)\n"
    "  arrows         move the view (Shift: farther); Home or 0 back\n"
    "  q, Escape      quit; unsaved changes are kept in a new FILE.recovery\n"
    "                 (.recovery.2 and on if taken), or in\n"
    "                 $XDG_STATE_HOME/sprout if others may write to FILE's\n"
    "                 folder; SIGHUP, SIGTERM and the other signals that\n"
    "                 end the program keep them too\n"
    "\n"
    "  --output FILE  save to FILE instead of the rule text's own file\n"
    "  --turtle lines draw the word with lines, as 'lsystem --turtle lines'\n"
    "                 does, with its options --angle, --step, --heading,\n"
    "                 --width, --stroke, --background and --thinning; the\n"
    "                 pointer within 4 pixels of a line selects its command\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             end of the options: RULE-TEXT may then start with -\n"
    "\n"
    "A rewrite whose word would pass 10000000 commands is refused.\n"
    "\n"
    "Exit status: 0 when the window was closed; 1 when the window or the\n"
    "rule text cannot be opened; 2 for a usage error.\n";

void say(const std::string& line) {
  std::fprintf(stderr, "sprout: %s\n", line.c_str());
}

// Callers must have printed their message already: the result carries nothing but the status.
Start ending(int status) {
  Start start;
  start.exitStatus = status;
  return start;
}

Start usageError(const std::string& message) {
  say(message + " (try 'sprout --help')");
  return ending(kUsageError);
}

// The document file's name in the messages.
std::string shownName(const std::string& source) {
  return source == "-" ? "standard input" : "'" + source + "'";
}

}  // namespace

LineRequest drawingOf(const Document& document) {
  LineRequest lines;
  // Without own settings, lines keeps its defaults. The settings lines are read after this block
  // because moduleDrawing's result replaces the whole request and would wipe out what they had
  // set.
  if (const std::optional<OwnSettings> own = document.ownSettings()) {
    lines = moduleDrawing(own->angle, own->settings, own->lines);
  }
  for (const SettingLine& setting : document.notes().settings) {
    readLineSetting(setting.name, setting.value, setting.line, lines);
  }
  // A line option in a text of squares is the text's affair: only those
  // given on a command line are named for wanting --turtle lines.
  lines.lineOnly.clear();
  return lines;
}

Start readCommandLine(int argc, char** argv) {
  // The line options as given: they go over the text's settings.
  std::vector<std::pair<std::string, std::string>> given;
  Start start;
  bool optionsEnded = false;
  bool sawSource = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument are shorter than two characters, so they count as the
    // source, not as options. After "--" everything does: "-- -x" names the file "-x".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (sawSource) {
        return usageError("unexpected extra argument '" + std::string(arg) +
                          "': one rule text at a time");
      }
      start.source = std::string(arg);
      sawSource = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      // The flush decides the status, so help that could not be written, as on a full disk, ends
      // with 1 instead of 0.
      return ending(std::fflush(stdout) == 0 ? 0 : kRuntimeError);
    } else if (arg == "--version") {
      std::printf("sprout %s\n", kVersion);
      return ending(std::fflush(stdout) == 0 ? 0 : kRuntimeError);
    } else if (arg == "--output" || arg.substr(0, 9) == "--output=") {
      std::string value;
      // "--output" has 8 characters, so a longer argument here has the "=" form and its value
      // starts at index 9: "--output=a" gives "a", and "--output=" gives an empty value, refused
      // below.
      if (arg.size() > 8) {
        value = std::string(arg.substr(9));
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--output --help" names a file
        // "--help".
        value = argv[++i];
      }
      if (value.empty()) return usageError("option --output needs a file name");
      start.destination = value;
    } else if (const std::string_view name = arg.substr(0, arg.find('='));
               isLineOption(name)) {
      std::string_view value;
      // A name shorter than the argument means an "=" was found: "--angle=60" splits into the 7
      // characters of "--angle" and, from index 8, "60".
      if (name.size() < arg.size()) {
        value = arg.substr(name.size() + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usageError("option " + std::string(name) + " needs a value");
      }
      try {
        // Parsing now reports a bad value as a usage error before the document is read.
        readLineOption(name, value, start.lines);
      } catch (const std::invalid_argument& error) {
        return usageError(error.what());
      }
      given.emplace_back(name, value);
    } else {
      return usageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (!sawSource) {
    if (!start.lines.lineOnly.empty() && !start.lines.lines) {
      return usageError("option " + start.lines.lineOnly +
                        " is the line turtle's: add --turtle lines");
    }
    if (!start.destination.empty()) {
      return usageError("option --output needs a rule text to save");
    }
    if (start.lines.lines) {
      return usageError("option --turtle needs a rule text to draw");
    }
    return start;
  }
  // Tested before reading, so that standard input isn't consumed for a destination that will be
  // refused. At this point the destination can only come from --output.
  if (!start.destination.empty() && isPipeOrDevice(start.destination)) {
    say("cannot save to '" + start.destination +
        "': it is not a regular file (a pipe or a device)");
    return ending(kRuntimeError);
  }
  std::string reason;
  std::optional<std::string> text =
      readDocument(start.source, kMaxDocumentBytes, reason);
  if (text) {
    start.document = Document::open(*std::move(text), kWindowBudget, reason);
  }
  // Covers both failures, since a text that could not be read never reaches Document::open; reason
  // comes from whichever step failed.
  if (!start.document) {
    say("cannot open " + shownName(start.source) + ": " + reason);
    return ending(kRuntimeError);
  }
  // The drawing the text carries in its settings lines, read by the same
  // parsers as the options, with the command line's options over it; its
  // likely mistakes are said, and the window opens all the same.
  LineRequest lines;
  try {
    lines = drawingOf(*start.document);
  } catch (const std::invalid_argument& error) {
    say("cannot open " + shownName(start.source) + ": " + error.what());
    return ending(kRuntimeError);
  }
  for (const auto& [name, value] : given) readLineOption(name, value, lines);
  // This check has to wait for the document: a text that asks for lines itself makes --angle valid
  // without --turtle lines.
  if (!lines.lines && !lines.lineOnly.empty()) {
    return usageError("option " + lines.lineOnly +
                      " is the line turtle's: add --turtle lines");
  }
  start.lines = lines;
  for (const std::string& warning : start.document->notes().warnings) {
    say("warning: " + warning);
  }
  // Standard input without --output leaves the destination empty, which saveDocument answers with
  // a refusal.
  if (start.destination.empty() && start.source != "-") {
    start.destination = start.source;
  }
  return start;
}

}  // namespace sprout
