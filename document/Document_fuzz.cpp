// Fuzz target for Document. The first byte chooses what the rest is:
//   even: the bytes of a link, read with Document::deserialize; a link it
//         takes must write itself out again unchanged and give the same word;
//   odd:  byte 1 the text's length, then a rule text, then operations (a
//         selector byte and its arguments each): rewrite, prune, grow at a
//         position, undo, redo. Every change must match the grammar's own
//         operation on the word before it; at the end, undoing everything
//         gives the opened word back, redoing everything the last one, and
//         both the link and the saved text open again to the same word.
//         When the first byte is 3 modulo 4 the text is read after
//         "axiom: ", in the rule language: there rewrites and prunes must
//         match the modules library's on the word before them (until a
//         drag grows modules it does not know), and the saved text stands
//         for the word, parameters and all.
// Nothing may crash or throw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/Document.h"
#include "fuzz/FuzzInput.h"
#include "grammar/LSystem.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"

using sprout::Document;
using sprout::LSystem;
using sprout::fuzz::Reader;
namespace m = sprout::modules;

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

// The library's own word beside a module document's, while it is known.
struct Shadow {
  std::optional<m::ModuleText> text;
  std::vector<std::optional<m::Word>> words;  // by applied changes
};

void edit(Reader& in, bool modules) {
  std::string text = in.text(in.byte());
  if (modules) text.insert(0, "axiom: ");
  std::string reason;
  std::optional<Document> document = Document::open(text, kBudget, reason);
  if (!document) {
    FUZZ_CHECK(!reason.empty());
    return;
  }
  Shadow shadow;
  if (m::isModuleText(text)) {
    shadow.text = m::parse(text);
    shadow.words.emplace_back(shadow.text->axiom);
  }
  // The saved text stands for the word in either notation.
  std::vector<std::string> words = {document->text()};
  for (std::size_t i = 0; i < kMaxOperations && !in.done(); ++i) {
    const std::string before = document->word();
    const std::size_t at = in.byte() % (before.size() + 2);
    const std::size_t undone = document->history().size() - document->applied();
    const std::optional<m::Word> known =
        shadow.text ? shadow.words[document->applied()] : std::nullopt;
    std::optional<m::Word> after;
    bool changed = false;
    switch (in.byte() % 5) {
      case 0: {
        const int set = in.byte() % 3;
        const auto from = static_cast<std::int32_t>(at) - 1;
        changed = document->rewrite(from, set).changed;
        if (changed && known) {
          m::Derive how;
          how.ruleSet = static_cast<std::size_t>(set);
          how.seed = shadow.text->seed;
          how.from = from < 0 ? 0 : static_cast<std::size_t>(from);
          after = m::rewrite(*shadow.text, *known, how,
                             document->history().back().step);
          FUZZ_CHECK(after->symbols == document->word());
          FUZZ_CHECK(m::print(*after) ==
                     m::print(m::parse(document->text()).axiom));
        } else if (changed && !shadow.text) {
          LSystem grammar = document->grammar();
          grammar.word = before;
          grammar.rewrite(from, set);
          FUZZ_CHECK(grammar.word == document->word());
        }
        break;
      }
      case 1:
        changed = document->prune(at).changed;
        if (changed && known) {
          // Up to the branch's "]", kept; at the top, all but the last.
          std::size_t end = m::branchEnd(*known, at);
          if (end == known->size()) --end;
          after.emplace();
          after->append(*known, 0, at);
          after->append(*known, end, known->size());
          FUZZ_CHECK(after->symbols == document->word());
        } else if (changed && !shadow.text) {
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
    words.push_back(document->text());
    if (shadow.text) {
      shadow.words.resize(document->applied());
      shadow.words.push_back(after);
    }
  }
  const std::string last = document->text();
  const std::string link = document->serialize();
  const std::optional<Document> linked =
      Document::deserialize(link, kBudget, reason);
  FUZZ_CHECK(linked);
  FUZZ_CHECK(linked->text() == last);
  const std::optional<Document> reopened =
      Document::open(document->text(), kBudget, reason);
  FUZZ_CHECK(reopened);
  FUZZ_CHECK(reopened->text() == last);
  FUZZ_CHECK(words.size() == document->history().size() + 1);
  while (document->canUndo()) {
    document->undo();
    FUZZ_CHECK(document->text() == words[document->applied()]);
  }
  while (document->canRedo()) {
    document->redo();
    FUZZ_CHECK(document->text() == words[document->applied()]);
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
  edit(in, data[0] % 4 == 3);
  return 0;
}
