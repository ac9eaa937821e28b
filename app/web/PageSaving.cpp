// Reading and keeping a document in the page: it has no files of its own;
// the panel opens documents and downloads them, and the address holds it.

#include "app/Saving.h"

namespace sprout {

std::optional<std::string> readDocument(const std::string& /*source*/,
                                        std::size_t /*maxBytes*/,
                                        std::string& reason) {
  reason = "the page opens documents from its panel";
  return std::nullopt;
}

bool isPipeOrDevice(const std::string& /*path*/) { return false; }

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
