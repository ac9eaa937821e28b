// lsystem: reads a rule text, rewrites its word a number of times and prints
// the result or draws it. See kUsage for the options and the exit statuses.

#include <unistd.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include "figure/ExitStatus.h"
#include "file/AtomicFile.h"
#include "file/Output.h"
#include "file/ReadFile.h"
#include "grammar/RuleText.h"
#include "grammar/WordSink.h"
#include "lsystem/Drawing.h"
#include "lsystem/Failure.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/ModuleWord.h"
#include "lsystem/Options.h"
#include "lsystem/PictureFiles.h"
#include "lsystem/Progress.h"
#include "lsystem/TextSettings.h"
#include "lsystem/Word.h"
#include "modules/Modules.h"

namespace {

using sprout::Options;
using sprout::Output;
using sprout::Progress;

// The project's version, from CMake.
constexpr const char* kVersion = SPROUT_VERSION;

// A path names any file that reads to its end: a named pipe or a process
// substitution such as <(...) too, as a shell user expects of a command
// that reads its input once.
std::string readInput(const std::string& input) {
  if (input == "-") {
    return sprout::readDescriptor(STDIN_FILENO, "standard input",
                                  sprout::kNoLimit);
  }
  return sprout::readFile(input, sprout::kNoLimit);
}

// Draws the pictures asked for, walking the word (streamed, it is made
// again at each walk) as often as the drawing needs. Returns its notes for
// standard error, which are written once the progress line is gone.
std::string draw(const sprout::Word& word, const Options& options,
                 Progress& progress) {
  const sprout::PictureRequest& pictures = options.pictures;
  if (!pictures.any()) return "";
  const double size = word.size(progress);
  progress.phase(Progress::Phase::kDrawing);
  progress.expect(size);
  std::ostringstream notes;
  const sprout::WordWalk walk = [&](sprout::WordSink& take) {
    progress.walk();
    sprout::CountedPieces counted(take, progress);
    word.walk(counted);
  };
  if (options.lines.lines) {
    const auto production = word.production(options.ruleSet);
    sprout::drawLinePictures(walk, pictures, options.lines, notes,
                             production ? &*production : nullptr);
  } else {
    sprout::drawPictures(walk, pictures, notes);
  }
  return notes.str();
}

// A text in the field's rule language: its own reading and derivation.
int runModules(const std::string& text, const Options& options, Output& out) {
  sprout::ModuleRequest request;
  if (options.stepsGiven) {
    request.steps = static_cast<std::uint64_t>(options.steps);
  }
  request.seed = options.seed;
  request.ruleSet = static_cast<std::size_t>(options.ruleSet);
  request.from = options.from;
  request.length = options.length;
  request.text = options.text;
  request.print = options.print;
  request.pictures = options.pictures;
  request.lineOptions = options.givenLines;
  std::string notes;
  sprout::runModuleText(text, request, out, notes);
  out.finish();
  Output err(STDERR_FILENO, "standard error");
  err.write(notes);
  err.flush();
  return sprout::kExitSuccess;
}

int run(int argc, char** argv) {
  const Options options = sprout::parseArguments(argc, argv);
  Output out(STDOUT_FILENO, "standard output");
  if (options.help || options.version) {
    out.write(options.help
                  ? std::string(sprout::kUsage)
                  : std::string("lsystem (sprout) ") + kVersion + "\n");
    out.finish();
    return sprout::kExitSuccess;
  }
  const sprout::PictureRequest& pictures = options.pictures;
  sprout::checkPictureDestinations(pictures);
  const std::string text = readInput(options.input);
  if (sprout::modules::isModuleText(text))
    return runModules(text, options, out);
  // Refused where the window refuses it: a block left open would make the
  // rest of the text a word of rules.
  if (const auto fault = sprout::blockFault(text)) {
    throw sprout::Failure{sprout::kRuntimeError, fault->reason};
  }
  const sprout::RuleText parts = sprout::splitRuleText(text);
  sprout::Reading reading = sprout::readGrammar(
      parts, {options.from, options.ruleSet, options.steps});
  // The drawing the text carries, under the command line's options; its
  // likely mistakes are said before the work starts, and the work goes on.
  Options drawn = options;
  sprout::TextDrawing drawing = sprout::readTextDrawing(
      parts, reading.grammar, options.givenLines, options.pictures);
  drawn.lines = std::move(drawing.lines);
  for (const std::string& warning : drawing.warnings) {
    static_cast<void>(sprout::writeError("lsystem: warning: " + warning));
  }

  Progress progress(static_cast<std::uint64_t>(reading.rewriting.steps));
  const sprout::Word word(reading.grammar, reading.rewriting, progress);
  const std::string notes = draw(word, drawn, progress);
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
    sprout::PieceSink toOutput(
        [&out](std::string_view piece) { out.write(piece); });
    sprout::CountedPieces counted(toOutput, progress);
    word.walk(counted);
    out.write("\n");
  }
  progress.finish();
  if (printed) out.finish();
  Output err(STDERR_FILENO, "standard error");
  err.write(notes);
  err.flush();
  return sprout::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  sprout::removeTemporariesOnSignals();
  int status = sprout::kRuntimeError;
  std::string message;
  try {
    return run(argc, argv);
  } catch (const sprout::Failure& failure) {
    status = failure.status;
    message = failure.message;
  } catch (const std::system_error& error) {
    // A reader of the word or of a picture that went away (SIGPIPE
    // ignored) ends the command quietly, as a pipeline expects.
    if (error.code() != std::errc::broken_pipe) message = error.what();
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  } catch (const std::exception& error) {
    message = error.what();
  }
  if (message.empty()) return status;
  // A message that cannot be written is a failed write too.
  if (!sprout::writeError("lsystem: " + message)) return sprout::kRuntimeError;
  return status;
}
