// Keeping a document in the page: it has no files of its own; the panel
// downloads the document and the address holds it.

#include "app/Saving.h"

namespace sprout {

Destination destinationAt(const std::string& path) {
  Destination destination;
  destination.path = path;
  return destination;
}

Outcome saveDocument(const Document& /*document*/,
                     Destination& /*destination*/) {
  return {false,
          "the page keeps the document in its address; download it "
          "from the panel"};
}

Outcome keepUnsaved(const Document& /*document*/,
                    const Destination& /*destination*/) {
  return {false, "the page keeps the document in its address"};
}

std::string earlierRecoveries(const Destination& /*destination*/) { return {}; }

}  // namespace sprout
