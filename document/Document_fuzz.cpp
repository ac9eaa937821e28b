// Fuzz target for Document. The first byte chooses what the rest is:
//   even: the bytes of a link, read with Document::deserialize; a link it
//         takes must write itself out again unchanged and give the same word;
//   odd:  byte 1 the text's length, then a rule text, then operations (a
//         selector byte and its arguments each): rewrite, prune, grow at a
//         position, undo, redo. Every change must match the grammar's own
//         operation on the word before it; at the end, undoing everything
//         gives the opened word back, redoing everything the last one, and
//         both the link and the saved text open again to the same word.
// Nothing may crash or throw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/Document.h"
#include "fuzz/FuzzInput.h"
#include "grammar/LSystem.h"

using sprout::Document;
using sprout::LSystem;
using sprout::fuzz::Reader;

namespace {

constexpr std::uint64_t kBudget = 4096;
constexpr std::size_t kMaxOperations = 64;

void readLink(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const std::optional<Document> document =
      Document::deserialize(bytes, kBudget, reason);
  if (!document) {
    FUZZ_CHECK(!reason.empty());
    return;
  }
  const std::string again = document->serialize();
  const std::optional<Document> copy =
      Document::deserialize(again, kBudget, reason);
  FUZZ_CHECK(copy);
  FUZZ_CHECK(copy->serialize() == again);
  FUZZ_CHECK(copy->word() == document->word());
}

void edit(Reader& in) {
  const std::string text = in.text(in.byte());
  std::string reason;
  std::optional<Document> document = Document::open(text, kBudget, reason);
  if (!document) {
    FUZZ_CHECK(!reason.empty());
    return;
  }
  std::vector<std::string> words = {document->word()};
  for (std::size_t i = 0; i < kMaxOperations && !in.done(); ++i) {
    const std::string before = document->word();
    const std::size_t at = in.byte() % (before.size() + 2);
    const std::size_t undone = document->history().size() - document->applied();
    bool changed = false;
    switch (in.byte() % 5) {
      case 0: {
        const int set = in.byte() % 3;
        const auto from = static_cast<std::int32_t>(at) - 1;
        changed = document->rewrite(from, set).changed;
        if (changed) {
          LSystem grammar = document->grammar();
          grammar.word = before;
          grammar.rewrite(from, set);
          FUZZ_CHECK(grammar.word == document->word());
        }
        break;
      }
      case 1:
        changed = document->prune(at).changed;
        if (changed) {
          LSystem grammar = document->grammar();
          grammar.word = before;
          grammar.eraseBranch(at);
          FUZZ_CHECK(grammar.word == document->word());
        }
        break;
      case 2: {
        std::string grown = before;
        grown.insert(std::min(at, grown.size()), "[r+a]");
        changed = document->grow(grown).changed;
        if (changed) FUZZ_CHECK(document->word() == grown);
        break;
      }
      case 3:
        if (document->undo().changed)
          FUZZ_CHECK(undone < document->history().size());
        break;
      default:
        document->redo();
        break;
    }
    if (!changed) continue;
    // A new change drops what could have been redone.
    words.resize(document->applied());
    words.push_back(document->word());
  }
  const std::string last = document->word();
  const std::string link = document->serialize();
  const std::optional<Document> linked =
      Document::deserialize(link, kBudget, reason);
  FUZZ_CHECK(linked);
  FUZZ_CHECK(linked->word() == last);
  const std::optional<Document> reopened =
      Document::open(document->text(), kBudget, reason);
  FUZZ_CHECK(reopened);
  FUZZ_CHECK(reopened->word() == last);
  FUZZ_CHECK(words.size() == document->history().size() + 1);
  while (document->canUndo()) {
    document->undo();
    FUZZ_CHECK(document->word() == words[document->applied()]);
  }
  while (document->canRedo()) {
    document->redo();
    FUZZ_CHECK(document->word() == words[document->applied()]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    readLink(data + 1, size - 1);
    return 0;
  }
  Reader in(data + 1, size - 1);
  edit(in);
  return 0;
}
