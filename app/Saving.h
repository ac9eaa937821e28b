#ifndef SPROUT_APP_SAVING_H
#define SPROUT_APP_SAVING_H

// Keeping a document, one definition per platform: the desktop writes files
// (DesktopSaving.cpp, through the whole-or-nothing write of file/); the
// page keeps it its own way (web/PageSaving.cpp).

#include <string>

#include "document/Document.h"

namespace sprout {

// Writes document.text() to `destination` (empty: the document came from
// standard input and has nowhere to go back to). Refused with the reason in
// one line; the file is then as it was.
Outcome saveDocument(const Document& document, const std::string& destination);

// Where the unsaved changes of a run that ends go: beside the destination,
// as DESTINATION.recovery (sprout.recovery in the current folder for a
// document from standard input). The Outcome's reason says where, or why
// they could not be kept.
Outcome keepUnsaved(const Document& document, const std::string& destination);

}  // namespace sprout

#endif  // SPROUT_APP_SAVING_H
