// Saving on the desktop: whole or not at all, through file/. Built for the
// desktop only.

#include <system_error>

#include "app/Saving.h"
#include "file/AtomicFile.h"

namespace sprout {

namespace {

// Turns a std::system_error into a failed Outcome carrying its message; an exception of another
// type passes through to the caller.
Outcome written(const std::string& path, const std::string& text,
                const std::string& done) {
  try {
    writeFileAtomically(path, text);
  } catch (const std::system_error& error) {
    return {false, error.what()};
  }
  return {true, done};
}

}  // namespace

Outcome saveDocument(const Document& document, const std::string& destination) {
  if (destination.empty()) {
    return {false,
            "a rule text from standard input has no file to go back to: "
            "start sprout with --output FILE to save it"};
  }
  return written(destination, document.text(), "saved '" + destination + "'");
}

Outcome keepUnsaved(const Document& document, const std::string& destination) {
  // The suffix keeps this write off the destination itself: "tree.txt" gives "tree.txt.recovery".
  // With no destination the name is relative, so the file lands in the current directory.
  const std::string path = destination.empty() ? std::string("sprout.recovery")
                                               : destination + ".recovery";
  return written(path, document.text(),
                 "the unsaved changes are kept in '" + path + "'");
}

}  // namespace sprout
