#ifndef SPROUT_APP_COMMANDLINE_H
#define SPROUT_APP_COMMANDLINE_H

// What sprout's command line asks for: the seed figure (no argument), a
// document read from a file or standard input, or only a help text, a
// version or a usage error.

#include <optional>
#include <string>

#include "document/Document.h"
#include "figure/ExitStatus.h"
#include "lines/LineSettings.h"

namespace sprout {

// A rule text larger than this is refused before it is read whole.
constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;

struct Start {
  // Set when the program ends at once: after --help or --version (0), a
  // usage error (2) or a document that cannot be opened (1); the output or
  // the one-line message has been written.
  std::optional<int> exitStatus;
  // With no document the program is the seed figure of squares.
  std::optional<Document> document;
  // The file the document came from, or "-" for standard input.
  std::string source;
  // Where saving writes: --output, else the source (empty for "-").
  std::string destination;
  // --turtle lines and the line options, read as lsystem reads them.
  LineRequest lines;
};

// The drawing that a text's settings lines ask for ("turtle: lines",
// "angle: 60"), read by the line options' own parsers, as lsystem reads
// them: the window's and the page's documents draw alike. A text in the
// rule language is drawn as lsystem draws one (moduleDrawing): with lines
// and its modules' parameters unless it says "turtle: squares". Throws
// std::invalid_argument, its what() the option's complaint ("line N: "
// before it in the compact notation), for a value that is not one.
LineRequest drawingOf(const Document& document);

// Reads the arguments, and the document they name; prints help, version
// and errors itself.
Start readCommandLine(int argc, char** argv);

}  // namespace sprout

#endif  // SPROUT_APP_COMMANDLINE_H
