#include "document/Document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/RuleText.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"
#include "modules/Reached.h"
#include "support/Documents.h"
#include "support/Lcg.h"

using sprout::Change;
using sprout::Document;
using sprout::LSystem;
using sprout::Outcome;
using sprout::testing::documentOf;

namespace {

std::string readExample(const std::string& name) {
  std::ifstream in(std::string(SPROUT_SOURCE_DIR) + "/examples/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of a link: the text, the change lines, and how many are undone.
std::string linkOf(const std::string& text, const std::string& changes,
                   std::size_t undone = 0) {
  return "sprout document 1\ntext " + std::to_string(text.size()) + "\n" +
         text + "\n" + changes + "undone " + std::to_string(undone) + "\n";
}

std::string repeated(const std::string& line, std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += line;
  return lines;
}

// What the history holds, as its budget counts it.
std::size_t historyBytes(const Document& document) {
  std::size_t bytes = 0;
  for (const Change& change : document.history()) {
    bytes += sizeof(Change) + change.removed.size() + change.inserted.size();
  }
  return bytes;
}

// Two rule sets, a closed branch, a nested one and an open end.
constexpr const char* kText =
    "A comment line.\n\n{a:a[+a]a;+:-;}{-:+;a:;[:[r;}aa[-a[+a]a]+a[a\n";

}  // namespace

TEST(RuleText, SplitsHeadWordAndEnding) {
  struct Case {
    std::string text, head, word, ending;
  };
  const std::vector<Case> cases = {
      {"{a:b;}ab\n", "{a:b;}", "ab", "\n"},
      {"# c\n{a:b;}\r\n", "# c\n{a:b;}", "", "\r\n"},
      {"{a:b;}x}y", "{a:b;}x}", "y", ""},
      // No "}": a bare word, every byte of it, less one line end.
      {"hello\n", "", "hello", "\n"},
      {"hello", "", "hello", ""},
      {"a:b\r", "", "a:b", "\r"},
      {"ab\n\n", "", "ab\n", "\n"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const sprout::RuleText parts = sprout::splitRuleText(c.text);
    EXPECT_EQ(parts.head, c.head) << c.text;
    EXPECT_EQ(parts.word, c.word) << c.text;
    EXPECT_EQ(parts.ending, c.ending) << c.text;
  }
}

TEST(RuleText, BlockFaultIsTheFirstBraceThatBreaksThePairs) {
  struct Case {
    std::string text;
    std::optional<std::size_t> at;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"{a:b;}{}x{c:}", std::nullopt},
      // A "}" with no block open, a "{" inside one, a block left open.
      {"a}{b}", 1},
      {"{a:{b;}", 3},
      {"{a:b;}}", 6},
      {"{a:b;}{", 7},
  };
  for (const Case& c : cases) {
    const std::optional<sprout::BlockFault> fault = sprout::blockFault(c.text);
    ASSERT_EQ(fault.has_value(), c.at.has_value()) << c.text;
    if (fault) {
      EXPECT_EQ(fault->at, *c.at) << c.text;
    }
  }
}

TEST(RuleText, GrammarIsTheParseOfTheTextOrABareWordWithoutRules) {
  const LSystem parsed = sprout::grammarOf(sprout::splitRuleText(kText));
  std::string body = kText;
  body.pop_back();
  const LSystem reference(body);
  EXPECT_EQ(parsed.word, reference.word);
  EXPECT_EQ(parsed.ruleSets, reference.ruleSets);

  const LSystem bare = sprout::grammarOf(sprout::splitRuleText("a:b[+a]\n"));
  EXPECT_EQ(bare.word, "a:b[+a]");
  EXPECT_TRUE(bare.ruleSets.empty());
}

TEST(Document, ExamplesOpenAsTheyAreAndGiveTheirTextBack) {
  for (const char* name : {"tree.txt", "fern.txt", "bush.txt", "koch.txt",
                           "dragon.txt", "plant.txt", "sierpinski.txt"}) {
    const std::string text = readExample(name);
    const Document document = documentOf(text);
    EXPECT_EQ(document.text(), text) << name;
    EXPECT_FALSE(document.modified());
    std::string body = text;
    body.pop_back();
    const LSystem grammar(body);
    EXPECT_EQ(document.word(), grammar.word) << name;
    EXPECT_EQ(document.ruleSetCount(), grammar.ruleSets.size()) << name;
  }
}

// A word that a rewrite leaves ending in a line end keeps it when saved and
// opened again.
TEST(Document, AWordEndingInALineEndKeepsItThroughTheFile) {
  struct Case {
    std::string text, saved;
  };
  const std::vector<Case> cases = {
      {"{a:b\n;}ba", "{a:b\n;}bb\n\n"},
      {"{a:b\r;}ba\n", "{a:b\r;}bb\r\r\n"},
      {"{a:b\r;}ba", "{a:b\r;}bb\r\r\n"},
      {"{a:b\n;}ba\r\n", "{a:b\n;}bb\n\r\n"},
  };
  for (const Case& c : cases) {
    Document document = documentOf(c.text);
    ASSERT_TRUE(document.rewrite(0, 0).changed) << c.text;
    EXPECT_EQ(document.text(), c.saved);
    EXPECT_EQ(documentOf(document.text()).word(), document.word());
  }
}

TEST(Document, RefusesWhatIsNoDocument) {
  struct Case {
    std::string text;
    std::uint64_t budget;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {std::string("{a:b;}a\0b", 9), 100,
       "it is not a text (byte 0 at offset 7)"},
      {"\x7f"
       "ELF",
       100, "it is not a text (byte 127 at offset 0)"},
      {"{a:{b;}a", 100,
       "the { at offset 3 opens a block inside the block opened at offset 0"},
      {"{a:b;}a{c", 100, "the { at offset 7 is never closed"},
      {"x}a", 100, "the } at offset 1 closes no block"},
      {"{a:b;}\n", 100, "there is no word after the last }"},
      {"\n", 100, "it is empty: there is no word to draw"},
      {"", 100, "it is empty: there is no word to draw"},
      {"{a:b;}abcd", 3, "its word has 4 commands, over the budget of 3"},
      // Of two faults, the one that comes first.
      {"a\x01}b", 100, "it is not a text (byte 1 at offset 1)"},
      {"a}\x01b", 100, "the } at offset 1 closes no block"},
      {"{a\x01", 100, "it is not a text (byte 1 at offset 2)"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(Document::open(c.text, c.budget, reason)) << c.text;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(Document, RewriteAndPruneAreTheGrammarsOnTheSameWord) {
  const Document start = documentOf(kText);
  const std::string& word = start.word();
  for (int set = 0; set < 2; ++set) {
    for (std::int32_t from = -2;
         from <= static_cast<std::int32_t>(word.size()) + 1; ++from) {
      LSystem grammar = start.grammar();
      grammar.rewrite(from, set);
      Document document = start;
      const std::optional<std::uint64_t> length =
          document.rewrittenLength(from, set);
      ASSERT_TRUE(length);
      EXPECT_EQ(*length, grammar.word.size()) << from << " " << set;
      const Outcome outcome = document.rewrite(from, set);
      EXPECT_EQ(document.word(), grammar.word) << from << " " << set;
      EXPECT_EQ(outcome.changed, grammar.word != word && !grammar.word.empty());
      if (!outcome.changed) {
        EXPECT_EQ(outcome.reason, "rule set " + std::to_string(set + 1) +
                                      " changes nothing in this branch");
      }
    }
  }
  for (std::size_t at = 0; at <= word.size(); ++at) {
    Document document = start;
    const Outcome outcome = document.prune(at);
    if (at == word.size()) {
      EXPECT_FALSE(outcome.changed);
      continue;
    }
    LSystem grammar = start.grammar();
    grammar.eraseBranch(at);
    EXPECT_EQ(document.word(), grammar.word) << at;
    EXPECT_EQ(outcome.changed, grammar.word != word) << at;
  }
}

TEST(Document, RefusedRewritesChangeNothing) {
  Document document = documentOf(kText);
  const std::string before = document.word();
  EXPECT_EQ(document.rewrite(0, 2).reason,
            "there is no rule set 3: the text defines 2 rule sets");
  EXPECT_EQ(documentOf("aa\n").rewrite(0, 0).reason,
            "there is no rule set 1: the text defines none");

  // 10^6 symbols, each replaced by 10^6: a word of 10^12, refused from the
  // count alone.
  std::string huge =
      "{a:" + std::string(1'000'000, 'a') + ";}" + std::string(1'000'000, 'a');
  Document big = documentOf(huge);
  EXPECT_EQ(big.rewrittenLength(0, 0), 1'000'000'000'000ULL);
  EXPECT_EQ(big.rewrite(0, 0).reason,
            "rewriting would give 1000000000000 commands, over the budget of "
            "10000000: nothing changed");
  EXPECT_EQ(big.word().size(), 1'000'000U);
  EXPECT_FALSE(big.canUndo());

  // Exactly the budget is allowed; one over it is not.
  Document edge = documentOf("{a:aa;}aaa", 6);
  EXPECT_TRUE(edge.rewrite(0, 0).changed);
  EXPECT_EQ(edge.rewrite(0, 0).reason,
            "rewriting would give 12 commands, over the budget of 6: nothing "
            "changed");
  EXPECT_EQ(document.word(), before);
  EXPECT_FALSE(document.modified());

  Document vanishing = documentOf("{a:;}aa");
  EXPECT_EQ(vanishing.rewrite(0, 0).reason,
            "rule set 1 would leave no word to draw: nothing changed");
  EXPECT_EQ(vanishing.word(), "aa");
}

TEST(Document, GrowRecordsTheDragAsOneSplice) {
  Document document = documentOf("{a:b;}aaaa\n");
  // Two branches at two places, as one drag may leave them.
  EXPECT_TRUE(document.grow("a[r+a]aa[r-a]a").changed);
  EXPECT_EQ(document.word(), "a[r+a]aa[r-a]a");
  ASSERT_EQ(document.history().size(), 1U);
  const Change& change = document.history()[0];
  EXPECT_EQ(change.kind, Change::Kind::kGrow);
  EXPECT_EQ(change.spliceAt, 1U);
  EXPECT_EQ(change.removed, "aa");
  EXPECT_EQ(change.inserted, "[r+a]aa[r-a]");
  EXPECT_EQ(document.text(), "{a:b;}a[r+a]aa[r-a]a\n");
  EXPECT_EQ(document.grow("a[r+a]aa[r-a]a").reason, "the drag grew nothing");
  EXPECT_FALSE(document.grow("a{a").changed);
  EXPECT_TRUE(document.undo().changed);
  EXPECT_EQ(document.word(), "aaaa");
}

// Any sequence of changes: each undo gives back the word as it was before
// that change, byte for byte, and redo replays them all; the link carries
// the word, the history and the place in it.
TEST(Document, UndoRedoAndTheLinkFollowAnySequence) {
  sprout::testing::Lcg random(7);
  // A small budget keeps the words short: some rewrites are refused too.
  constexpr std::uint64_t kBudget = 2000;
  for (int round = 0; round < 40; ++round) {
    Document document = documentOf(kText, kBudget);
    std::vector<std::string> words = {document.word()};
    for (int step = 0; step < 12; ++step) {
      const std::string& word = document.word();
      const int size = static_cast<int>(word.size());
      Outcome outcome;
      switch (random.below(3)) {
        case 0:
          outcome =
              document.rewrite(random.below(size + 2) - 1, random.below(2));
          break;
        case 1:
          outcome =
              document.prune(static_cast<std::size_t>(random.below(size + 1)));
          break;
        default: {
          std::string grown = word;
          grown.insert(static_cast<std::size_t>(random.below(size + 1)),
                       "[r++a]");
          outcome = document.grow(grown);
        }
      }
      if (outcome.changed) words.push_back(document.word());
    }
    ASSERT_EQ(document.history().size() + 1, words.size());

    const int back = random.below(static_cast<int>(words.size()));
    for (int i = 0; i < back; ++i) {
      ASSERT_TRUE(document.undo().changed);
      EXPECT_EQ(document.word(),
                words[words.size() - 2 - static_cast<std::size_t>(i)]);
    }
    std::string reason;
    const std::optional<Document> linked =
        Document::deserialize(document.serialize(), kBudget, reason);
    ASSERT_TRUE(linked) << reason;
    EXPECT_EQ(linked->word(), document.word());
    EXPECT_EQ(linked->text(), document.text());
    EXPECT_EQ(linked->applied(), document.applied());
    EXPECT_EQ(linked->serialize(), document.serialize());
    // Saved and opened again: the same word, the same lines above it.
    const Document reopened = documentOf(document.text(), kBudget);
    EXPECT_EQ(reopened.word(), document.word());
    EXPECT_EQ(reopened.text(), document.text());
    EXPECT_EQ(reopened.text().substr(0, 17), "A comment line.\n\n");

    while (document.canUndo()) document.undo();
    EXPECT_EQ(document.word(), words.front());
    EXPECT_FALSE(document.modified());
    EXPECT_EQ(document.undo().reason, "nothing to undo");
    for (std::size_t i = 1; i < words.size(); ++i) {
      ASSERT_TRUE(document.redo().changed);
      EXPECT_EQ(document.word(), words[i]);
    }
    EXPECT_EQ(document.redo().reason, "nothing to redo");
  }
}

TEST(Document, ModifiedFollowsTheSavedWord) {
  Document document = documentOf("{a:aa;}a[a]a\n");
  document.rewrite(0, 0);
  EXPECT_TRUE(document.modified());
  document.markSaved();
  EXPECT_FALSE(document.modified());
  document.undo();
  EXPECT_TRUE(document.modified());
  document.redo();
  EXPECT_FALSE(document.modified());
  // A new change after an undo makes the saved word unreachable.
  document.undo();
  document.prune(1);
  EXPECT_TRUE(document.modified());
  document.undo();
  EXPECT_TRUE(document.modified());
}

TEST(Document, DamagedLinksAreRefusedWithAReason) {
  Document document = documentOf(kText);
  document.rewrite(0, 0);
  document.prune(3);
  std::string grown = document.word();
  grown.insert(2, "[r+a]");
  document.grow(grown);
  document.undo();
  const std::string bytes = document.serialize();
  std::string reason;
  // Every cut of the bytes short of the whole is refused.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(Document::deserialize(bytes.substr(0, size),
                                       sprout::kWindowBudget, reason))
        << size;
    EXPECT_FALSE(reason.empty());
  }
  const std::string opening = "sprout document 1\ntext 7\n{a:b;}a\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nonsense", "it does not hold a document"},
      {opening + "undone 1\n", "its count of changes taken back is damaged"},
      {opening + "undone 0\nmore",
       "its count of changes taken back is damaged"},
      {opening + "prune 9\nundone 0\n",
       "change 1 cannot be made again: there is no command 9 to prune from: "
       "the word has 1 command"},
      {opening + "rewrite 0 4\nundone 0\n",
       "change 1 cannot be made again: there is no rule set 5: the text "
       "defines 1 rule set"},
      {opening + "grow 0 5 1\nb\nundone 0\n", "change 1 (a grow) is damaged"},
      {opening + "grow 0 0 -1\nb\nundone 0\n", "change 1 (a grow) is damaged"},
      {opening + "shrink 0\nundone 0\n", "change 1 is of no known kind"},
      {"sprout document 1\ntext 3\nx}a\nundone 0\n",
       "its document cannot be opened: the } at offset 1 closes no block"},
      // A grow may not bring a brace in: the saved text would read
      // otherwise.
      {opening + "grow 1 0 1\n}\nundone 0\n",
       "change 1 cannot be made again: the grown word is not a word: it holds "
       "a brace or a control byte"},
      {opening + "grow 0 1 2\n{a\nundone 0\n",
       "change 1 cannot be made again: the grown word is not a word: it holds "
       "a brace or a control byte"},
  };
  for (const auto& [link, expected] : cases) {
    EXPECT_FALSE(Document::deserialize(link, sprout::kWindowBudget, reason))
        << link;
    EXPECT_EQ(reason, expected);
  }
  const std::optional<Document> good = Document::deserialize(
      opening + "rewrite -1 0\nundone 0\n", sprout::kWindowBudget, reason);
  ASSERT_TRUE(good) << reason;
  EXPECT_EQ(good->word(), "b");
}

TEST(Document, AWordOfExactlyTheBudgetIsAllowedOneMoreIsNot) {
  std::string reason;
  for (const char* head : {"", "{a:b;}"}) {
    EXPECT_TRUE(Document::open(head + std::string(5, 'a'), 5, reason))
        << reason;
    EXPECT_FALSE(Document::open(head + std::string(6, 'a'), 5, reason));
    EXPECT_EQ(reason, "its word has 6 commands, over the budget of 5");
  }
  Document document = documentOf("{a:b;}aa", 5);
  EXPECT_EQ(document.grow("aa[aaa").reason,
            "the grown word would be over the budget of 5 commands");
  EXPECT_EQ(document.word(), "aa");
  EXPECT_TRUE(document.grow("aa[aa").changed);
  EXPECT_EQ(document.word(), "aa[aa");
}

// A link's document was never saved: with every change taken back, or with
// none, it is still something to save (quitting keeps a recovery file).
// A word may hold any bytes, line ends too; a change after which a line of
// the word begins "axiom:" would make the saved text open in the rule
// language, and is refused, the word as it was.
TEST(Document, AChangeThatWouldTurnTheTextIntoTheRuleLanguageIsRefused) {
  Document document = documentOf("{b:\naxi;}abom: c", 100);
  const Outcome outcome = document.rewrite(-1, 0);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.reason,
            "the word would hold a line beginning \"axiom:\", and its text "
            "would open in the rule language: nothing changed");
  EXPECT_EQ(document.word(), "abom: c");
  EXPECT_FALSE(document.canUndo());
  std::string reason;
  const std::optional<Document> reopened =
      Document::open(document.text(), 100, reason);
  ASSERT_TRUE(reopened) << reason;
  EXPECT_EQ(reopened->text(), document.text());
}

TEST(Document, ALinksDocumentIsModifiedUntilSaved) {
  const std::string text = "{a:b;}aa";
  for (const std::string& link :
       {linkOf(text, "rewrite 0 0\nprune 0\n", 2), linkOf(text, "")}) {
    std::string reason;
    std::optional<Document> document =
        Document::deserialize(link, sprout::kWindowBudget, reason);
    ASSERT_TRUE(document) << reason;
    EXPECT_EQ(document->word(), "aa");
    EXPECT_TRUE(document->modified()) << link;
    document->markSaved();
    EXPECT_FALSE(document->modified());
  }
}

// A long session of large changes: the history lets go of its oldest
// changes rather than grow past its budget, undo says where it stops, and
// the link starts from the word those changes made.
TEST(Document, TheHistoryStaysWithinItsBudget) {
  constexpr std::size_t kSize = 1 << 20;
  constexpr std::size_t kChanges = 40;
  Document document = documentOf("{a:b;}{b:a;}" + std::string(kSize, 'a'));
  for (std::size_t i = 0; i < kChanges; ++i) {
    ASSERT_TRUE(document.rewrite(0, static_cast<int>(i % 2)).changed);
    EXPECT_LE(historyBytes(document), sprout::kHistoryBudget) << i;
  }
  ASSERT_GT(document.forgotten(), 0U);
  EXPECT_EQ(document.forgotten() + document.history().size(), kChanges);
  EXPECT_EQ(document.applied(), document.history().size());
  EXPECT_EQ(document.word(), std::string(kSize, 'a'));

  document.undo();
  std::string reason;
  const std::optional<Document> linked = Document::deserialize(
      document.serialize(), sprout::kWindowBudget, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_EQ(linked->word(), std::string(kSize, 'b'));
  EXPECT_EQ(linked->applied(), document.applied());
  EXPECT_EQ(linked->history().size(), document.history().size());

  while (document.canUndo()) document.undo();
  const char forgottenWord = document.forgotten() % 2 == 0 ? 'a' : 'b';
  EXPECT_EQ(document.word(), std::string(kSize, forgottenWord));
  EXPECT_EQ(document.undo().reason,
            "nothing more to undo: the oldest " +
                std::to_string(document.forgotten()) +
                " changes were let go, to keep the history within 64 MiB and "
                "its link quick to open");
  // The word as opened is out of reach: there is something to save.
  EXPECT_TRUE(document.modified());
  while (document.canRedo()) document.redo();
  EXPECT_EQ(document.word(), std::string(kSize, 'a'));
}

// Rewrites of a small branch in a long word weigh little, yet each costs a
// link's replay the whole word: the history lets go of the oldest before
// its link would be too much work, so that the page, reloaded, opens it.
TEST(Document, TheLinkOfALongSessionOpensAgain) {
  constexpr std::size_t kSize = 1 << 20;
  Document document =
      documentOf("{a:b;}{b:a;}[a]" + std::string(kSize, 'c'), kSize + 3);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(document.rewrite(1, i % 2).changed);
  }
  EXPECT_GT(document.forgotten(), 0U);
  EXPECT_LT(historyBytes(document), std::size_t{1} << 20);
  std::string reason;
  const std::optional<Document> linked =
      Document::deserialize(document.serialize(), kSize + 3, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_EQ(linked->word(), document.word());
  EXPECT_EQ(linked->history().size(), document.history().size());
}

// The crafted link's first rewrites, within the replay's work: it opens,
// and its history (each change a copy of eight million commands, or two)
// keeps within its budget.
TEST(Document, ALinkOfLargeChangesOpensWithinTheHistorysBudget) {
  std::string reason;
  const std::optional<Document> document = Document::deserialize(
      linkOf("{a:aa;}{a:b;b:a;}a",
             repeated("rewrite 0 0\n", 23) + repeated("rewrite 0 1\n", 4)),
      sprout::kWindowBudget, reason);
  ASSERT_TRUE(document) << reason;
  EXPECT_EQ(document->word(), std::string(std::size_t{1} << 23, 'a'));
  EXPECT_GT(document->forgotten(), 0U);
  EXPECT_LE(historyBytes(*document), sprout::kHistoryBudget);
}

// Links that ask for more work than a replay may do, each of them small:
// doublings to eight million commands and then rewrites that flip them all
// (each of which would keep two copies of the word), and many changes on a
// tiny word. Each is refused with one reason, before the work is done.
TEST(Document, ALinkPastTheReplayBudgetIsRefused) {
  const std::vector<std::string> links = {
      linkOf("{a:aa;}{a:b;b:a;}a",
             repeated("rewrite 0 0\n", 23) + repeated("rewrite 0 1\n", 300)),
      linkOf("{a:b;}{b:a;}a", repeated("rewrite 0 0\nrewrite 0 1\n", 70'000)),
  };
  for (const std::string& link : links) {
    std::string reason;
    EXPECT_FALSE(Document::deserialize(link, sprout::kWindowBudget, reason));
    EXPECT_EQ(reason.rfind("it is too much work to replay: by change ", 0), 0U)
        << reason;
    EXPECT_NE(reason.find(" its changes have passed 128 MiB of words"),
              std::string::npos)
        << reason;
  }
}

namespace {

namespace m = sprout::modules;

// A module document's word with its parameters, as its saved text holds it.
std::string modulesOf(const Document& document) {
  return m::print(m::parse(document.text()).axiom);
}

m::Word erased(const m::Word& word, std::size_t begin, std::size_t end) {
  m::Word out;
  out.append(word, 0, begin);
  out.append(word, end, word.size());
  return out;
}

}  // namespace

// The rule language's examples (parameters, contexts, weights) opened as
// documents: each whole-word rewrite is the next step of the library's own
// derivation with the text's seed, and undo, redo, the link and the saved
// text all give those words back.
TEST(ModuleDocument, RewritesStepByStepAsTheDerivation) {
  for (const char* name :
       {"parametric-tree.txt", "signal-plant.txt", "stochastic-bush.txt"}) {
    const std::string text = readExample(name);
    const m::ModuleText parsed = m::parse(text);
    Document document = documentOf(text);
    EXPECT_EQ(document.word(), parsed.axiom.symbols) << name;
    EXPECT_EQ(document.ruleSetCount(), 1U) << name;
    std::vector<std::string> words = {m::print(parsed.axiom)};
    m::Derive how;
    how.seed = parsed.seed;
    for (std::uint64_t step = 1; step <= 4; ++step) {
      ASSERT_TRUE(document.rewrite(-1, 0).changed) << name << " " << step;
      const m::Word expected = m::derive(parsed, how, step);
      EXPECT_EQ(document.word(), expected.symbols) << name << " " << step;
      EXPECT_EQ(modulesOf(document), m::print(expected)) << name << " " << step;
      words.push_back(m::print(expected));
    }
    const Document reopened = documentOf(document.text());
    EXPECT_EQ(reopened.text(), document.text()) << name;
    std::string reason;
    for (const std::size_t undone : {std::size_t{0}, std::size_t{2}}) {
      Document linked = document;
      for (std::size_t i = 0; i < undone; ++i) linked.undo();
      const std::optional<Document> copy = Document::deserialize(
          linked.serialize(), sprout::kWindowBudget, reason);
      ASSERT_TRUE(copy) << name << ": " << reason;
      EXPECT_EQ(modulesOf(*copy), words[4 - undone]) << name;
      EXPECT_EQ(copy->serialize(), linked.serialize()) << name;
    }
    while (document.canUndo()) {
      document.undo();
      EXPECT_EQ(modulesOf(document), words[document.applied()]) << name;
    }
    while (document.canRedo()) {
      document.redo();
      EXPECT_EQ(modulesOf(document), words[document.applied()]) << name;
    }
  }
}

// On the seeded bush: a branch rewritten at the selection is that branch's
// next step in the library; a pruned branch takes its modules away and
// leaves every other module's choices as they would have been.
TEST(ModuleDocument, BranchRewritesAndPrunesKeepTheSeededChoices) {
  const std::string text = readExample("stochastic-bush.txt");
  const m::ModuleText parsed = m::parse(text);
  Document document = documentOf(text);
  document.rewrite(-1, 0);
  document.rewrite(-1, 0);
  m::Derive how;
  how.seed = parsed.seed;
  const m::Word two = m::derive(parsed, how, 2);
  ASSERT_EQ(document.word(), two.symbols);

  const std::size_t branch = two.symbols.find('[') + 1;
  ASSERT_TRUE(document.rewrite(static_cast<std::int32_t>(branch), 0).changed);
  m::Derive at = how;
  at.from = branch;
  const m::Word three = m::rewrite(parsed, two, at, 3);
  EXPECT_EQ(modulesOf(document), m::print(three));

  const std::size_t other = three.symbols.rfind('[') + 1;
  const std::size_t end = m::branchEnd(three, other);
  ASSERT_LT(other, end);
  ASSERT_TRUE(document.prune(other).changed);
  EXPECT_EQ(modulesOf(document), m::print(erased(three, other, end)));

  ASSERT_TRUE(document.rewrite(-1, 0).changed);
  const m::Word pruned = erased(three, other, end);
  EXPECT_EQ(modulesOf(document), m::print(m::rewrite(parsed, pruned, how, 4)));
  // The same step on the unpruned word, less what the pruned branch grew
  // into: the modules before it grew into the first `grown` ones.
  m::Word before;
  before.append(three, 0, other);
  const std::size_t grown = m::rewrite(parsed, before, how, 4).size();
  const m::Word whole = m::rewrite(parsed, three, how, 4);
  EXPECT_EQ(modulesOf(document),
            m::print(erased(whole, grown, m::branchEnd(whole, grown))));
  EXPECT_NE(document.serialize().find("prune " + std::to_string(other) +
                                      "\nrewrite -1 0 4\n"),
            std::string::npos)
      << document.serialize();
}

// A seeded rewrite's step travels in the link: a rewrite undone and made
// again is made as the same step, and a link that names a step is replayed
// as that step.
TEST(ModuleDocument, TheLinkReplaysEachRewriteAsItsStep) {
  const std::string text = readExample("stochastic-bush.txt");
  const m::ModuleText parsed = m::parse(text);
  m::Derive how;
  how.seed = parsed.seed;
  std::string reason;
  const std::optional<Document> fifth = Document::deserialize(
      linkOf(text, "rewrite -1 0 5\n"), sprout::kWindowBudget, reason);
  ASSERT_TRUE(fifth) << reason;
  EXPECT_EQ(modulesOf(*fifth),
            m::print(m::rewrite(parsed, parsed.axiom, how, 5)));

  Document document = documentOf(text);
  document.rewrite(-1, 0);
  document.rewrite(-1, 0);
  document.undo();
  document.rewrite(-1, 0);
  EXPECT_EQ(modulesOf(document), m::print(m::derive(parsed, how, 2)));
  const std::optional<Document> linked = Document::deserialize(
      document.serialize(), sprout::kWindowBudget, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_EQ(modulesOf(*linked), modulesOf(document));
  // Without its step a rewrite in the rule language is damaged.
  EXPECT_FALSE(Document::deserialize(linkOf(text, "rewrite -1 0\n"),
                                     sprout::kWindowBudget, reason));
  EXPECT_EQ(reason, "change 1 (a rewrite) is damaged");
}

// A drag grows modules without parameters among those with them; the saved
// text keeps both, and undo takes the drag back.
TEST(ModuleDocument, AGrownWordSavesWithItsParameters) {
  Document document = documentOf("axiom: F(2)+(30)F(1.5)\nF(l) -> F(l*2)\n");
  std::string grown = document.word();
  grown.insert(1, "[+a]");
  ASSERT_TRUE(document.grow(grown).changed);
  EXPECT_EQ(document.word(), "F[+a]+F");
  EXPECT_EQ(document.text(), "axiom: F(2)[+a]+(30)F(1.5)\nF(l) -> F(l*2)\n");
  ASSERT_TRUE(document.rewrite(-1, 0).changed);
  EXPECT_EQ(modulesOf(document), "F(4)[+a]+(30)F(3)");
  std::string reason;
  const std::optional<Document> linked = Document::deserialize(
      document.serialize(), sprout::kWindowBudget, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_EQ(linked->text(), document.text());
  document.undo();
  document.undo();
  EXPECT_EQ(document.text(), "axiom: F(2)+(30)F(1.5)\nF(l) -> F(l*2)\n");
  EXPECT_FALSE(document.modified());
}

// What a module document refuses, each in one line, changing nothing.
TEST(ModuleDocument, RefusalsSayWhy) {
  std::string reason;
  EXPECT_FALSE(Document::open("axiom: F(1\n", 100, reason));
  EXPECT_EQ(reason.rfind("line 1: ", 0), 0U) << reason;
  EXPECT_FALSE(Document::open("axiom: FFF\n", 2, reason));
  EXPECT_EQ(reason, "its word has 3 commands, over the budget of 2");
  EXPECT_FALSE(Document::open("axiom: F\n\x01", 100, reason));
  EXPECT_EQ(reason, "it is not a text (byte 1 at offset 9)");

  struct Case {
    const char* text;
    int ruleSet;
    const char* reason;
  };
  const Case cases[] = {
      {"axiom: F\nF -> FF\n", 1,
       "there is no rule set 2: the text defines 1 rule set"},
      {"axiom: X\nF -> FF\n", 0, "rule set 1 changes nothing in this branch"},
      {"axiom: F\nF ->\n", 0,
       "rule set 1 would leave no word to draw: nothing changed"},
      {"axiom: FFFF\nF -> FFF\n", 0,
       "step 1: the word passes the budget of 10 modules in memory: nothing "
       "changed"},
      {"axiom: F(1e308)\nF(x) -> F(x*10)\n", 0,
       "step 1, module F(1e+308): a parameter that is not finite: nothing "
       "changed"},
  };
  for (const Case& c : cases) {
    Document document = documentOf(c.text, 10);
    const std::string before = document.text();
    const Outcome outcome = document.rewrite(-1, c.ruleSet);
    EXPECT_FALSE(outcome.changed) << c.text;
    EXPECT_EQ(outcome.reason, c.reason) << c.text;
    EXPECT_EQ(document.text(), before) << c.text;
  }
  Document document = documentOf("axiom: FF\n");
  EXPECT_FALSE(document.grow("F(F").changed);
  EXPECT_EQ(document.word(), "FF");
}

// Past the history's budgets the oldest changes are let go, and the link
// then starts from the word they made: its modules' origins go with it,
// so that the seeded rewrites after them replay to the same word.
TEST(ModuleDocument, ALinkKeepsTheOriginsOfChangesLetGo) {
  const std::string text = "axiom: F\nF -> G : 1\nF -> H : 1\nG -> F\nH -> F\n";
  Document document = documentOf(text, 100);
  while (document.forgotten() == 0) {
    ASSERT_TRUE(document.rewrite(-1, 0).changed);
  }
  for (int i = 0; i < 64; ++i) document.rewrite(-1, 0);
  std::string reason;
  const std::optional<Document> linked =
      Document::deserialize(document.serialize(), 100, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_NE(document.serialize().find("\norigins 16\n"), std::string::npos);
  std::string live;
  std::string replayed;
  Document again = *linked;
  for (int i = 0; i < 64; ++i) {
    document.rewrite(-1, 0);
    again.rewrite(-1, 0);
    live += document.word();
    replayed += again.word();
  }
  EXPECT_EQ(replayed, live);
  EXPECT_EQ(again.serialize(), document.serialize());
}

// The word's bytes (modules and their parameters) are held to the budget
// as its modules are: a budget of n commands lets a word hold 16 n bytes.
// A module with a thousand parameters holds 8013 of them: at a budget of
// 1000 commands one fits and two do not, whether a rewrite is sure to give
// them (refused without deriving), may give them (derived, then refused) or
// could give many times that many (not tried), and whether they are opened
// or grown by a drag.
TEST(ModuleDocument, AWordsBytesAreHeldToTheBudget) {
  std::string names;
  std::string values;
  for (int i = 0; i < 1000; ++i) {
    names += (i == 0 ? "" : ",") + std::string("x") + std::to_string(i);
    values += (i == 0 ? "" : ",") + std::to_string(i);
  }
  const std::string module = "F(" + values + ")";
  const std::string product = "F(" + names + ")";
  const std::string axiom = "axiom: " + module + "\n";
  struct Case {
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {axiom + "F(" + names + ") -> " + product + product + "\n",
       "rewriting would give a word of 16026 bytes, over the budget of 16000 "
       "bytes: nothing changed"},
      {axiom + "F(" + names + ") : x1 > 0 -> " + product + product + "\n",
       "rewriting would give a word of 16026 bytes, over the budget of 16000 "
       "bytes: nothing changed"},
      {axiom + "F(" + names + ") : x1 > 0 -> " + repeated(product, 2) + "G\n",
       "rewriting would give a word of 16039 bytes, over the budget of 16000 "
       "bytes: nothing changed"},
      {axiom + "F(" + names + ") : x1 > 0 -> " + repeated(product, 8) + "\n",
       "rewriting could give a word of up to 64104 bytes, too many to try "
       "within the budget of 16000 bytes: nothing changed"},
      {axiom + "F(" + names + ") -> " + repeated(product, 8) + "\n" + "F(" +
           names + ") -> G\n",
       "rewriting would give a word of 64104 bytes, over the budget of 16000 "
       "bytes: nothing changed"},
  };
  for (const Case& c : cases) {
    Document document = documentOf(c.text, 1000);
    const std::string before = document.text();
    const Outcome outcome = document.rewrite(-1, 0);
    EXPECT_FALSE(outcome.changed) << c.reason;
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(document.text(), before);
    EXPECT_FALSE(document.canUndo());
  }
  // Within the bytes, the same rewrite is made.
  Document document = documentOf(cases[0].text, 1100);
  EXPECT_TRUE(document.rewrite(-1, 0).changed);
  EXPECT_EQ(document.word(), "FF");

  std::string reason;
  EXPECT_FALSE(
      Document::open("axiom: " + module + module + "\n", 1000, reason));
  EXPECT_EQ(reason,
            "its word holds 16026 bytes, over the budget of 16000 bytes");
  Document grown = documentOf(axiom, 1000);
  const Outcome outcome = grown.grow("F" + std::string(700, 'G'));
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(outcome.reason,
            "the grown word would be over the budget of 16000 bytes");
  EXPECT_TRUE(grown.grow("F" + std::string(600, 'G')).changed);
}

// A rule set with contexts reads the whole word at each rewrite, whatever
// it rewrites: a link of a few kilobytes that grows 120,000 modules and
// then rewrites them under a context again and again asks for that much
// work each time, and is refused within its first thirty rewrites, with
// one reason, long before it has done an hour's or a second's work.
TEST(ModuleDocument, ALinkOfRewritesUnderContextsPassesTheReplayBudget) {
  const std::string text = "axiom: B Y\nB < X : 0 -> X\nY -> Z\nZ -> Y\n";
  std::string rewrites;
  for (int step = 1; step <= 400; ++step) {
    rewrites += "rewrite -1 0 " + std::to_string(step) + "\n";
  }
  const std::string link = linkOf(
      text, "grow 1 0 120000\n" + std::string(120'000, 'X') + "\n" + rewrites);
  ASSERT_LT(link.size(), std::size_t{130'000});
  std::string reason;
  EXPECT_FALSE(Document::deserialize(link, sprout::kWindowBudget, reason));
  EXPECT_EQ(reason,
            "it is too much work to replay: by change 28 its changes have "
            "passed 128 MiB of words");
  // A few such rewrites are well within it.
  const std::optional<Document> few = Document::deserialize(
      linkOf(text, "grow 1 0 120000\n" + std::string(120'000, 'X') + "\n" +
                       "rewrite -1 0 1\nrewrite -1 0 2\n"),
      sprout::kWindowBudget, reason);
  ASSERT_TRUE(few) << reason;
  EXPECT_EQ(few->word(), "B" + std::string(120'000, 'X') + "Y");
}

// A text whose axiom holds more modules than the budget is refused for
// them, in the words a full reading gives, before the rest is read: a
// mistake further down is not reached. The count is the reader's own.
TEST(ModuleDocument, AnAxiomOverTheBudgetIsRefusedBeforeTheTextIsRead) {
  struct Case {
    const char* axiom;
    std::size_t modules;
  };
  const Case cases[] = {
      {"F", 1},
      {" F(1, 2) + ( 30 ) [F(max(1, 2))]G", 6},
      {"F(1)\tF(2)\r", 2},
      {"A B C # a comment (not modules)", 3},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("axiom: ") + c.axiom + "\nF -> FF\n";
    ASSERT_EQ(m::parse(text).axiom.size(), c.modules) << c.axiom;
    std::string reason;
    EXPECT_TRUE(Document::open(text, 100, reason)) << reason;
    EXPECT_FALSE(Document::open(text, c.modules - 1, reason)) << c.axiom;
    EXPECT_EQ(reason, "its word has " + std::to_string(c.modules) +
                          " commands, over the budget of " +
                          std::to_string(c.modules - 1));
  }
  std::string reason;
  EXPECT_FALSE(
      Document::open("angle: 30\naxiom: FFFFF\nF -> \nG -> (\n", 4, reason));
  EXPECT_EQ(reason, "its word has 5 commands, over the budget of 4");
}

// Modules grown by a drag have origins of their own: a seeded rewrite
// chooses for them apart from the derived modules beside them, apart from
// each other, and apart from the modules that an earlier drag grew at the
// same place; the link, replayed, chooses the same.
TEST(ModuleDocument, GrownModulesChooseOnTheirOwn) {
  Document document =
      documentOf("seed: 5\naxiom: X\nX -> " + std::string(16, 'A') +
                 "\nset:\nA -> B : 1\nA -> C : 1\n");
  ASSERT_TRUE(document.rewrite(-1, 0).changed);
  const std::string derived(16, 'A');
  ASSERT_TRUE(document.grow(derived + std::string(16, 'A')).changed);
  // A second drag just after the derived modules, ending in what the first
  // one grew: "B" and sixteen modules more, before those of the first.
  ASSERT_TRUE(document.grow(derived + "B" + std::string(32, 'A')).changed);
  ASSERT_EQ(document.word(), derived + "B" + std::string(32, 'A'));
  ASSERT_TRUE(document.rewrite(-1, 1).changed);
  const std::string& word = document.word();
  const std::string fromDerived = word.substr(0, 16);
  const std::string second = word.substr(17, 16);
  const std::string first = word.substr(33, 16);
  EXPECT_NE(first.find_first_not_of(first[0]), std::string::npos) << word;
  EXPECT_NE(first, fromDerived) << word;
  EXPECT_NE(second, fromDerived) << word;
  // The second drag's module k + 1 stands where the first drag's did.
  EXPECT_NE(second.substr(0, 15), first.substr(1, 15)) << word;
  EXPECT_NE(second, first) << word;

  std::string reason;
  const std::optional<Document> linked = Document::deserialize(
      document.serialize(), sprout::kWindowBudget, reason);
  ASSERT_TRUE(linked) << reason;
  EXPECT_EQ(modulesOf(*linked), modulesOf(document));
}

// A long session of rewrites of a small branch in a long word, every one
// of them then taken back, or half of them: the undos are work for the
// link's replay too, so the history holds no more than its replay and the
// undos can do, and the link opens again. A link that asks for more undos
// than its budget allows is refused for them.
TEST(Document, TheLinkOfALongSessionWithManyUndosOpensAgain) {
  constexpr std::size_t kSize = 1 << 20;
  Document session =
      documentOf("{a:b;}{b:a;}[a]" + std::string(kSize, 'c'), kSize + 3);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(session.rewrite(1, i % 2).changed);
  }
  ASSERT_GT(session.forgotten(), 0U);
  for (const std::size_t kept : {std::size_t{0}, session.applied() / 2}) {
    Document document = session;
    while (document.applied() > kept) document.undo();
    std::string reason;
    const std::optional<Document> linked =
        Document::deserialize(document.serialize(), kSize + 3, reason);
    ASSERT_TRUE(linked) << reason;
    EXPECT_EQ(linked->word(), document.word());
    EXPECT_EQ(linked->applied(), kept);
    EXPECT_EQ(linked->history().size(), document.history().size());
  }

  // A link whose changes alone fit, with all that its history keeps undone.
  const std::string text = "{a:b;}{b:a;}[a]" + std::string(kSize, 'c');
  const std::string changes = repeated("rewrite 1 0\nrewrite 1 1\n", 30);
  std::string reason;
  const std::optional<Document> done =
      Document::deserialize(linkOf(text, changes), kSize + 3, reason);
  ASSERT_TRUE(done) << reason;
  EXPECT_FALSE(Document::deserialize(
      linkOf(text, changes, done->history().size()), kSize + 3, reason));
  EXPECT_EQ(reason,
            "it is too much work to replay: by the undos its changes have "
            "passed 128 MiB of words");
}

// Saved, then changed until the history lets go of its oldest changes:
// the saved word is still known when undo leads back to it, and when the
// changes let go are all those before it, it is the new base and undo
// still leads back to it.
TEST(Document, ASavedPointStaysKnownAsTheHistoryKeepsWithinItsBudget) {
  constexpr std::size_t kSize = 1 << 20;
  Document document =
      documentOf("{a:b;}{b:a;}[a]" + std::string(kSize, 'c'), kSize + 3);
  int set = 0;
  for (int i = 0; i < 10; ++i, set = 1 - set) document.rewrite(1, set);
  document.markSaved();
  const std::string saved = document.text();
  for (; document.forgotten() == 0; set = 1 - set) {
    ASSERT_TRUE(document.rewrite(1, set).changed);
  }
  ASSERT_LT(document.forgotten(), 10U);
  EXPECT_TRUE(document.modified());
  while (document.modified() && document.canUndo()) document.undo();
  EXPECT_FALSE(document.modified());
  EXPECT_EQ(document.text(), saved);

  // Words so long that the replay's work keeps one change: the second
  // lets the first go, and the word it made, saved, is the base.
  constexpr std::size_t kLong = 20'000'000;
  Document large =
      documentOf("{a:b;}{b:a;}[a]" + std::string(kLong, 'c'), kLong + 3);
  ASSERT_TRUE(large.rewrite(1, 0).changed);
  large.markSaved();
  const std::string base = large.text();
  ASSERT_TRUE(large.rewrite(1, 1).changed);
  ASSERT_EQ(large.forgotten(), 1U);
  EXPECT_TRUE(large.modified());
  ASSERT_TRUE(large.undo().changed);
  EXPECT_FALSE(large.modified());
  EXPECT_EQ(large.text(), base);
  EXPECT_FALSE(large.canUndo());
}

namespace {

// The allocation that fails next, counted down from this; negative: none.
std::atomic<long> allocationsBeforeFailure{-1};

}  // namespace

// Every form of the global allocation functions, so that each allocation
// and each release goes through malloc and free, whoever makes it.
void* operator new(std::size_t size) {
  if (allocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
      allocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

// Each allocation that a change, an undo or a redo makes fails in turn:
// the change then is not made at all, and the document, its history and
// its saved point are as they were, so that whoever catches the failure
// keeps the unsaved work.
TEST(Document, AChangeThatRunsOutOfMemoryLeavesTheDocumentAsItWas) {
  Document compact = documentOf(kText);
  compact.rewrite(-1, 0);
  compact.rewrite(-1, 1);
  compact.markSaved();
  compact.undo();
  Document modules = documentOf(readExample("stochastic-bush.txt"));
  modules.rewrite(-1, 0);
  modules.rewrite(-1, 0);
  modules.undo();
  const struct {
    const char* what;
    std::function<Outcome(Document&)> run;
  } operations[] = {
      {"rewrite", [](Document& d) { return d.rewrite(-1, 0); }},
      {"branch",
       [](Document& d) {
         return d.rewrite(static_cast<std::int32_t>(d.word().find('[') + 1), 0);
       }},
      {"prune", [](Document& d) { return d.prune(d.word().find('[') + 1); }},
      {"grow", [](Document& d) { return d.grow(d.word() + "F"); }},
      {"undo", [](Document& d) { return d.undo(); }},
      {"redo", [](Document& d) { return d.redo(); }},
  };
  for (const Document* original : {&compact, &modules}) {
    for (const auto& operation : operations) {
      Document expected = *original;
      const Outcome made = operation.run(expected);
      ASSERT_TRUE(made.changed) << operation.what << ": " << made.reason;
      for (long failing = 0;; ++failing) {
        Document document = *original;
        const std::string link = document.serialize();
        const std::string text = document.text();
        const bool modified = document.modified();
        bool failed = false;
        allocationsBeforeFailure = failing;
        try {
          operation.run(document);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
        const bool reached = allocationsBeforeFailure < 0;
        allocationsBeforeFailure = -1;
        if (!reached) break;
        ASSERT_TRUE(failed) << operation.what << " " << failing;
        EXPECT_EQ(document.serialize(), link)
            << operation.what << " " << failing;
        EXPECT_EQ(document.text(), text) << operation.what << " " << failing;
        EXPECT_EQ(document.modified(), modified) << operation.what;
        // And it is made afterwards as if nothing had failed.
        EXPECT_TRUE(operation.run(document).changed) << operation.what;
        EXPECT_EQ(document.serialize(), expected.serialize())
            << operation.what << " " << failing;
      }
    }
  }
}

// A module text's likely mistakes are its notes, as a compact text's are;
// its settings stay the reader's own.
TEST(ModuleDocument, TheReadersWarningsAreTheNotes) {
  std::string reason;
  const auto document =
      Document::open("angle: 30\naxiom: F\nF -> F[+F\n", 100, reason);
  ASSERT_TRUE(document) << reason;
  const sprout::TextNotes notes = document->notes();
  EXPECT_TRUE(notes.settings.empty());
  EXPECT_EQ(notes.warnings,
            std::vector<std::string>{
                "line 3: a successor whose brackets do not pair, with a '[' "
                "without its ']'"});
}

// A text with "steps:" opens grown by them, to the word lsystem derives
// with no --steps (parameters, contexts, weights, and a fixed point that
// ends a billion steps at once). That word is the base: undo stops there,
// the next rewrite is the step after them, the link grows the text again
// to the same word, and the saved text says "steps: 0" and opens to the
// word it holds, not grown a second time.
TEST(ModuleDocument, ATextWithStepsOpensGrownAsLsystemDerivesIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"parametric tree", "steps: 5\n" + readExample("parametric-tree.txt")},
      {"signal plant", readExample("signal-plant.txt") + "steps: 6\n"},
      {"stochastic bush",
       "steps: 3 # three\n" + readExample("stochastic-bush.txt")},
      {"fixed point", "axiom: A(1)B\nA(x) -> A(x)\nsteps: 1000000000\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const m::ModuleText parsed = m::parse(text);
    ASSERT_TRUE(parsed.steps);
    const std::uint64_t steps = *parsed.steps;
    m::Derive how;
    how.seed = parsed.seed;
    Document document = documentOf(text);
    const std::string grown = m::print(m::derive(parsed, how, steps));
    EXPECT_EQ(modulesOf(document), grown);
    EXPECT_FALSE(document.modified());
    EXPECT_FALSE(document.canUndo());

    const std::string saved = document.text();
    const m::ModuleText written = m::parse(saved);
    EXPECT_EQ(written.steps, std::optional<std::uint64_t>(0));
    EXPECT_EQ(m::print(written.axiom), grown);
    const Document reopened = documentOf(saved);
    EXPECT_EQ(modulesOf(reopened), grown);
    EXPECT_EQ(reopened.text(), saved);

    const std::string next = m::print(m::derive(parsed, how, steps + 1));
    EXPECT_EQ(document.rewrite(-1, 0).changed, next != grown);
    EXPECT_EQ(modulesOf(document), next);
    std::string reason;
    const std::optional<Document> linked = Document::deserialize(
        document.serialize(), sprout::kWindowBudget, reason);
    ASSERT_TRUE(linked) << reason;
    EXPECT_EQ(modulesOf(*linked), modulesOf(document));
    while (document.canUndo()) document.undo();
    EXPECT_EQ(modulesOf(document), grown);
  }
}

// Only the number of a "steps:" line changes when the text is written
// back; a text without one is written back as before, and one whose steps
// are 0 opens at its axiom.
TEST(ModuleDocument, TheSavedTextZeroesOnlyTheStepsNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"axiom: F\nF -> FF\n  steps : 2   # grown twice\r\nangle: 90\n",
       "axiom: FFFF\nF -> FF\n  steps : 0   # grown twice\r\nangle: 90\n"},
      {"steps:1\nsteps: 2\naxiom: F\nF -> FF",
       "steps:0\nsteps: 0\naxiom: FFFF\nF -> FF\n"},
      {"axiom: F\nF -> FF\n", "axiom: F\nF -> FF\n"},
      {"steps: 0\naxiom: F\nF -> FF\n", "steps: 0\naxiom: F\nF -> FF\n"},
      // A "steps:" inside a comment is no setting, and stays.
      {"# steps: 4\naxiom: F\nF -> FF\n", "# steps: 4\naxiom: F\nF -> FF\n"},
  };
  for (const auto& [text, saved] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(documentOf(text).text(), saved);
  }
}

// Growing at opening is held to the document's budgets, its modules, its
// bytes and its work, and refused in one line; the compact notation has
// no "steps:" (lsystem reads such a line as prose) and opens at its word.
TEST(ModuleDocument, StepsPastTheBudgetsAreRefusedInOneLine) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t budget;
    std::string reason;
  };
  const std::string many(1000, 'A');
  const std::vector<Case> cases = {
      {"modules", "axiom: A\nA -> AA\nsteps: 40\n", 100000,
       "its steps: 40 cannot be grown: step 17: the word "
       "passes the budget of 100000 modules in memory"},
      {"a small budget", "axiom: A\nA -> AA\nsteps: 7\n", 100,
       "its steps: 7 cannot be grown: step 7: the word "
       "passes the budget of 100 modules in memory"},
      {"bytes", "axiom: A(1)\nA(x) -> A(x,x,x,x,x,x,x,x)A(x)\nsteps: 4\n", 20,
       "its steps: 4 cannot be grown: step 4: the word "
       "passes the budget of 320 bytes in memory (its modules and their "
       "parameters)"},
      {"work", "axiom: " + many + "(0)\nA(x) -> A(x+1)\nsteps: 1000000000\n",
       1000,
       "its steps: 1000000000 are too much work to grow at opening: by step "
       "1561 they pass 64 MiB of words"},
      {"a bracket that closes no branch", "axiom: A\nA -> B]A\nsteps: 3\n",
       sprout::kWindowBudget,
       "its steps: 3 cannot be grown at opening: by step 2 its word holds a "
       "\"]\" that closes no branch"},
      {"no word left", "axiom: A\nA -> \nsteps: 1\n", sprout::kWindowBudget,
       "its steps: 1 leave no word to draw"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string reason;
    EXPECT_FALSE(Document::open(test.text, test.budget, reason));
    EXPECT_EQ(reason, test.reason);
  }
  const Document compact = documentOf("steps: 3\n{F:FF;}F");
  EXPECT_EQ(compact.word(), "F");
  EXPECT_EQ(compact.text(), "steps: 3\n{F:FF;}F");
}

// Steps that a line of another form set (none of them "steps:") are
// outweighed by a "steps: 0" put before the axiom line, which settings
// read later win over; a "steps:" line after the axiom is zeroed instead.
TEST(ModuleDocument, StepsOfAnotherFormAreZeroedByALineBeforeTheAxiom) {
  struct Sink final : m::TextSink {
    std::string out;
    void write(std::string_view piece) override { out += piece; }
  };
  const auto written = [](std::string_view text,
                          std::optional<std::uint64_t> steps) {
    Sink sink;
    m::writeReached(
        text, steps, [](m::TextSink& to) { to.write("FF"); }, sink);
    return sink.out;
  };
  // The book's header keeps its form, its n made 0.
  EXPECT_EQ(written("n=5\naxiom: F\nF -> FF\n", 5),
            "n=0\naxiom: FF\nF -> FF\n");
  EXPECT_EQ(written("\xCE\xB4=90\xC2\xB0, n = 12\naxiom: F\n", 12),
            "\xCE\xB4=90\xC2\xB0, n = 0\naxiom: FF\n");
  // A setting read later wins: one below the axiom is zeroed there.
  EXPECT_EQ(written("n=5\naxiom: F\nsteps: 3\n", 3),
            "n=0\naxiom: FF\nsteps: 0\n");
  EXPECT_EQ(written("axiom: F\nsteps: 5\n", 5), "axiom: FF\nsteps: 0\n");
  EXPECT_EQ(written("n=0\naxiom: F\n", 0), "n=0\naxiom: FF\n");
  EXPECT_EQ(written("axiom: F\n", std::nullopt), "axiom: FF\n");
}

// Symbols are bytes, and neighbours grown apart can come to spell what the
// text reads as something else: a comment, a query module, one character
// of several bytes. Such a word could not be saved as it is shown, so the
// change that makes it is taken back and said, and a text that opens
// grown into one is refused.
TEST(ModuleDocument, AWordItsTextWouldNotReadBackIsRefused) {
  struct Case {
    std::string text;
    std::string fault;
  };
  const Case cases[] = {
      {"axiom: A B\nA -> F/\nB -> *F\n",
       "'/*', which the text reads as the start of a comment"},
      {"axiom: A B\nA -> F?\nB -> P\n",
       "'?P', which the text reads as a query module"},
      {"axiom: A B\nA -> F\xC3\nB -> \x88G\n",
       "'\xC3\x88', which the text reads as one character, not as symbols"},
  };
  for (const Case& c : cases) {
    Document document = documentOf(c.text, 1000);
    const std::string before = document.text();
    const Outcome outcome = document.rewrite(-1, 0);
    EXPECT_FALSE(outcome.changed) << c.text;
    EXPECT_EQ(outcome.reason,
              "the word would hold " + c.fault + ": nothing changed");
    EXPECT_EQ(document.text(), before);
    EXPECT_FALSE(document.canUndo());
    std::string reason;
    EXPECT_FALSE(Document::open("steps: 1\n" + c.text, 1000, reason));
    EXPECT_EQ(reason, "its word would hold " + c.fault);
  }
  // Blanks between the bytes are not written back: such an axiom is
  // refused as it is opened.
  std::string why;
  EXPECT_FALSE(Document::open("axiom: F\xC3 \x88G\n", 1000, why));
  EXPECT_EQ(why, "its word would hold " + cases[2].fault);
  // Apart, the same bytes read back as they were written.
  Document apart = documentOf("axiom: A B\nA -> F/\nB -> F*\n", 1000);
  ASSERT_TRUE(apart.rewrite(-1, 0).changed);
  std::string reason;
  const auto reopened = Document::open(apart.text(), 1000, reason);
  ASSERT_TRUE(reopened) << reason;
  EXPECT_EQ(reopened->word(), apart.word());
}
