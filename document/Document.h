#ifndef SPROUT_DOCUMENT_DOCUMENT_H
#define SPROUT_DOCUMENT_DOCUMENT_H

// A rule text opened as a figure: its word is the command string that the
// window draws, its rule sets rewrite branches of it, and every change made
// to the word is kept as a value, so that undo, redo and the link are the
// same list read three ways.
//
// How a program uses it (the window and the page alike):
//
//   std::string reason;
//   std::optional<Document> doc = Document::open(text, kWindowBudget, reason);
//   if (!doc) { show "cannot open NAME: " + reason; }
//   walker.program = doc->word();            // the walker draws the word
//   ... a drag grows walker.program; on the button's release:
//   doc->grow(walker.program);               // the whole drag is one change
//   Outcome o = doc->rewrite(selection or -1, ruleSet);  // key 1 to 9
//   Outcome o = doc->prune(selection);                    // Delete or x
//   Outcome o = doc->undo();  doc->redo();
//   if (!o.changed) { show o.reason; }       // one line; nothing changed
//   else { walker.program = doc->word(); }   // hand the walker the new word
//   save: write doc->text(), then doc->markSaved(); doc->modified() says
//   whether there is anything to save.
//   link: doc->serialize() gives the bytes (format below) that the page
//   compresses and encodes into the address; Document::deserialize reads
//   them back, refusing damaged ones with a reason, never crashing.
//
// A document file is a rule text as lsystem reads it: prose and the
// command line above the first "{" (the examples' comments), the rule-set
// blocks, the word after the last "}", a final line end. Everything up to
// and including the last "}" is kept byte for byte; only the word changes,
// and text() puts the three parts back together. A text with no "}" is a
// bare word, kept whole, with no rule sets (RuleText.h).
//
// A text in the rule language (a line "axiom: ...", modules/) opens too:
// its word is the axiom's modules, the walker's commands their symbols
// (command i is module i), and text() is the text with its axiom line
// replaced by the current word, as `lsystem --text` writes it. Its
// rewrites are seeded (ModuleNotation.cpp says with what), and each
// records the step it was made as, so that undo, redo and the link give
// the same word again. A text with "steps: N" opens grown by them, to the
// word lsystem draws with no --steps; text() then says "steps: 0", so that
// the saved text opens to the word it holds.
//
// Never SDL, files or the browser here: the caller reads and writes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "document/Notation.h"
#include "grammar/LSystem.h"

namespace sprout {

// The most commands a document's word may hold in the window: opening a
// longer word and a rewrite that would make one are refused. A budget of n
// commands holds the word's bytes to n * kBytesPerCommand too (Notation.h):
// in the rule language a module with a thousand parameters weighs as much
// as six hundred without.
constexpr std::uint64_t kWindowBudget = 10'000'000;

// The most bytes the undo history keeps (what the changes replaced and put
// in, and their records): past it the oldest changes are let go, so that a
// long session cannot grow without limit. Two or three of the window's largest
// rewrites fit, thirty of the page's, and every change of a usual session.
// The oldest are let go too when replaying the history from a link would
// pass half of kReplayBudget, so that the link of every session opens again
// (a reload of the page must not lose it).
constexpr std::size_t kHistoryBudget = std::size_t{64} << 20;

// The most work that reading a link may do before it is refused: the bytes
// of every word that its changes (and its undos) read and write, what each
// rewrite reads on top (in the rule language 16 for each module it
// rewrites, and under contexts every module of the word: Notation.h), and
// kChangeWork for each of them, about what a change costs on a tiny word
// (its line, a rule set's table, the record). Each change is counted before
// it is made. Some 0.1 to 0.4 s natively (Document_bench), and over twice
// what the link of a full history of rewrites at the page's budget takes.
constexpr std::uint64_t kReplayBudget = std::uint64_t{1} << 27;
constexpr std::uint64_t kChangeWork = 1024;

// One change to the word, as a value.
struct Change {
  enum class Kind : std::uint8_t { kGrow, kRewrite, kPrune };
  Kind kind = Kind::kGrow;
  // What was asked: the rewrite's `from` (negative: the whole word), the
  // pruned position, or for a grow the first byte the grown word changed.
  std::int64_t at = 0;
  // The rewrite's rule set, from 0; 0 for the other kinds.
  int ruleSet = 0;
  // The step a seeded rewrite was made as (see Notation::stepped); 0 for
  // the other kinds and notations.
  std::uint64_t step = 0;
  // What it did: at spliceAt, `removed` was replaced by `inserted`, spans
  // of the notation (Notation.h; for the compact one the bytes). Undo and
  // redo apply this; for a grow it is also what was asked.
  std::size_t spliceAt = 0;
  std::string removed;
  std::string inserted;
};

// What a request did. When nothing changed, `reason` says why in one line
// (no program name, no line end), for the status line or standard error.
struct Outcome {
  bool changed = false;
  std::string reason;
};

class Document {
 public:
  // Opens a rule text. Refuses, with the reason in one line, a text that is
  // binary (a NUL or another control byte than tab, line feed, carriage
  // return), whose braces do not pair up ("{" ... "}" without nesting),
  // that has no word, or whose word is longer than `budget` commands or
  // holds more than their bytes (an axiom too long is refused before the
  // rest of its text is read).
  //
  // Every change below, undo and redo included, is all or nothing: should
  // memory run out (std::bad_alloc) it propagates with the document, its
  // history and its saved point as they were, so that the caller can say
  // so and keep the unsaved work.
  static std::optional<Document> open(std::string text, std::uint64_t budget,
                                      std::string& reason);

  Document(const Document& other);
  Document& operator=(const Document& other);
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;
  ~Document() = default;

  // The walker's commands: one byte a command.
  const std::string& word() const { return notation_->commands(); }
  // The compact notation's grammar (a text in the rule language has none).
  const LSystem& grammar() const { return notation_->grammar(); }
  // The settings lines of the text's head and the warnings on its likely
  // mistakes, as lsystem reads them (none for the rule language, whose
  // settings its own reading takes).
  TextNotes notes() const { return notation_->notes(); }
  std::optional<OwnSettings> ownSettings() const {
    return notation_->ownSettings();
  }
  CommandParameters parameters() const { return notation_->parameters(); }
  // Counts the changes made to the word since it was opened (each
  // rewrite, splice, undo and redo at least once), so that what draws the
  // word knows it unchanged without comparing it all again.
  std::uint64_t revision() const { return revision_; }
  std::size_t ruleSetCount() const { return notation_->ruleSetCount(); }
  bool bare() const { return notation_->bare(); }
  std::uint64_t budget() const { return budget_; }

  // The document as a file: the head as it was opened, the current word,
  // the line end it was opened with (or, for a word that now ends in a line
  // end of its own, the one that keeps it when the text is opened again).
  std::string text() const;

  // The length that rewrite(from, ruleSet) would give the word, counted
  // without rewriting (in the rule language, by rewriting a copy, and past
  // the budget only as budget + 1); nothing when ruleSet names no rule set.
  std::optional<std::uint64_t> rewrittenLength(std::int32_t from,
                                               int ruleSet) const;

  // LSystem::rewrite(from, ruleSet) on the word, as one change. Refused when
  // the rule set does not exist, when its result would be longer than the
  // budget (the reason names that length) or hold more than its bytes, or
  // be empty, and when it would change nothing. (A prune always keeps a command
  // and a grow only adds: the word is never empty, so a saved document always
  // opens again.)
  Outcome rewrite(std::int32_t from, int ruleSet);
  // LSystem::eraseBranch(at) on the word, as one change. Refused when `at`
  // lies at or beyond the end or when there is nothing to erase (`at` holds
  // the branch's closing "]" or the word's last command).
  Outcome prune(std::size_t at);
  // Records that the word has become `grown` (the walker's program after a
  // drag) as one change. Refused when nothing differs, when `grown` holds
  // a brace or a byte that open() would refuse, and when it would pass the
  // budget's commands or bytes. The grown modules of the rule language take
  // origins of their own, named after the modules on either side of them,
  // so that a seeded rewrite chooses for them apart from all others.
  Outcome grow(std::string_view grown);

  bool canUndo() const { return applied_ > 0; }
  // How many of the oldest changes were let go to keep the history within
  // its budgets: undo stops short of them, and says so.
  std::size_t forgotten() const { return forgotten_; }
  bool canRedo() const { return applied_ < history_.size(); }
  // Take back the last change still applied; put back the last one taken
  // back. A new change drops what could have been redone.
  Outcome undo();
  Outcome redo();

  // The changes, oldest first; the first applied() of them are in the word.
  const std::deque<Change>& history() const { return history_; }
  std::size_t applied() const { return applied_; }

  // Whether the word differs from the one last saved (or opened): undoing
  // back to it makes the document unmodified again.
  bool modified() const { return applied_ != savedAt_; }
  void markSaved() { savedAt_ = applied_; }

  // The document and its history as bytes, for the link:
  //
  //   sprout document 1\n
  //   text N\n  then the N bytes of the text as opened, then \n
  //   origins N\n then N bytes, then \n   (only once changes were let go,
  //                and only what Notation::state gives)
  //   then one line per change, oldest first:
  //     grow AT REMOVED N\n  then the N inserted bytes, then \n
  //     rewrite FROM SET\n   (in the rule language: rewrite FROM SET STEP\n)
  //     prune AT\n
  //   undone K\n              (the last K changes are taken back)
  //
  // Numbers are decimal, FROM may be negative; nothing follows "undone".
  // Reading replays the changes on the opened text, so a link made in one
  // program opens the same word in the other. (Once the oldest changes are
  // let go, the text is the one they had made.) Every word of the replay is
  // held to the budget, and the replay's work to kReplayBudget: a link past
  // either is refused, whatever it holds, in well under a second.
  std::string serialize() const;
  static std::optional<Document> deserialize(std::string_view bytes,
                                             std::uint64_t budget,
                                             std::string& reason);

 private:
  Document() = default;
  bool hasRuleSet(int ruleSet) const;
  std::uint64_t nextStep() const;
  Outcome rewriteAs(std::int32_t from, int ruleSet, std::uint64_t step);
  // Keeps the change that was just made to the word, whose making read
  // `before` of the replay's work.
  Outcome record(Change change, std::uint64_t before);
  std::uint64_t workLimit() const;
  void forgetOldest();
  void apply(const Change& change, bool forward);
  void applySettled(const Change& change, bool forward);

  // The text as opened, for the link; once the oldest changes are let go,
  // the text as they left it.
  std::string opened_;
  // What the notation needs beside opened_ to go on as this document does.
  std::string openedState_;
  std::unique_ptr<Notation> notation_;
  // The step of the last rewrite let go, for the steps of the next ones.
  std::uint64_t forgottenStep_ = 0;
  std::uint64_t budget_ = kWindowBudget;
  std::deque<Change> history_;
  std::size_t applied_ = 0;
  // The number of applied changes when last saved; npos once a new change
  // has replaced one of those, so that no undo can lead back to it.
  std::size_t savedAt_ = 0;
  std::size_t historyBytes_ = 0;  // of history_, as kHistoryBudget counts
  // What replaying each change costs, as deserialize counts, and the sum.
  std::deque<std::uint64_t> replayWork_;
  std::uint64_t historyWork_ = 0;
  std::size_t forgotten_ = 0;
  std::uint64_t revision_ = 0;
};

}  // namespace sprout

#endif  // SPROUT_DOCUMENT_DOCUMENT_H
