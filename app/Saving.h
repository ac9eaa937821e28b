#ifndef SPROUT_APP_SAVING_H
#define SPROUT_APP_SAVING_H

// Reading and keeping a document, one definition per platform: the desktop
// reads and writes files (DesktopSaving.cpp, through file/'s reading and
// its whole-or-nothing write); the page opens and keeps documents its own
// way (web/PageSaving.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "document/Document.h"

namespace sprout {

// The text of the document at `source`, a path or "-" for standard input,
// of at most `maxBytes`; nothing, with `reason` set, when it cannot be
// read. A path must name a regular file: a named pipe or a device could
// keep the window waiting before it opens, or for ever.
std::optional<std::string> readDocument(const std::string& source,
                                        std::size_t maxBytes,
                                        std::string& reason);

// Whether `path` names what a save cannot replace, and writing into which
// could block the window: a named pipe, a device or a socket.
bool isPipeOrDevice(const std::string& path);

// Where a document is saved, and what that file was when this run last read
// or wrote it: a save over a file that another program has changed since
// is asked about first.
struct Destination {
  std::string path;  // empty: the document came from standard input
  bool existed = false;
  bool regular = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  // A hash of the bytes it held, when they could be read: the one sure
  // sign of a change, since a program may write the same size in place
  // and set the modification time back.
  std::optional<std::size_t> contentHash;
  // When a save was refused because the file had changed (steady clock,
  // milliseconds): another save soon after overwrites it.
  std::int64_t askedAtMs = -1;
};

// The destination `path` as it is now.
Destination destinationAt(const std::string& path);

// Writes document.text() to the destination and marks it as written.
// Refused with the reason in one line, the file then as it was: when there
// is nowhere to write, when the destination is not a regular file, and,
// until the user saves again within a few seconds, when the file changed on
// disk since it was read or last saved.
Outcome saveDocument(const Document& document, Destination& destination);

// Where the unsaved changes of a run that ends go: a new file, never one
// that exists (nor a link), named DESTINATION.recovery, or .recovery.2 and
// on when that name is taken (sprout.recovery for a document from standard
// input). It is made beside the destination (for standard input, in the
// current folder) when that folder is the user's or nobody else may write
// to it, else in the user's state folder ($XDG_STATE_HOME/sprout, or
// ~/.local/state/sprout). The Outcome's reason says where, or why they
// could not be kept.
Outcome keepUnsaved(const Document& document, const Destination& destination);

// A line telling of recovery files that an earlier run left for this
// destination, with the command that opens the latest; empty if none.
// Only files that keepUnsaved could have made count: the user's own
// regular files (not links), in a place where it makes them (beside the
// destination only when it would write there).
std::string earlierRecoveries(const Destination& destination);

}  // namespace sprout

#endif  // SPROUT_APP_SAVING_H
