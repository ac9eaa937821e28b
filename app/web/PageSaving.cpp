// Keeping a document in the page: it has no files of its own; the panel
// downloads the document and the address holds it.

#include "app/Saving.h"

namespace sprout {

Outcome saveDocument(const Document& /*document*/,
                     const std::string& /*destination*/) {
  return {false,
          "the page keeps the document in its address; download it "
          "from the panel"};
}

Outcome keepUnsaved(const Document& /*document*/,
                    const std::string& /*destination*/) {
  return {false, "the page keeps the document in its address"};
}

}  // namespace sprout
