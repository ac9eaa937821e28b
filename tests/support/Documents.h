#ifndef SPROUT_TESTS_SUPPORT_DOCUMENTS_H
#define SPROUT_TESTS_SUPPORT_DOCUMENTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "document/Document.h"

namespace sprout::testing {

// The document of a text the test expects to open. One that does not fails
// the test, with the reason, and gives a one-command document instead, so
// that the test goes on to its other checks.
inline Document documentOf(const std::string& text,
                           std::uint64_t budget = kWindowBudget) {
  std::string reason;
  std::optional<Document> document = Document::open(text, budget, reason);
  EXPECT_TRUE(document) << reason;
  return document ? *std::move(document) : *Document::open("a", 1, reason);
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_DOCUMENTS_H
