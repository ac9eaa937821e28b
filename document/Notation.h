#ifndef SPROUT_DOCUMENT_NOTATION_H
#define SPROUT_DOCUMENT_NOTATION_H

// What a document needs of the notation its text is written in: the word as
// the walker's commands (one byte a command), the text put back together,
// branches, rewrites, and the word's pieces as values for the history. The
// document keeps one of these and never asks which notation it is.
//
// A piece ("span") is the notation's own record of some of the word's
// commands: for the compact notation the bytes themselves, for the rule
// language its modules with their parameters and origins. The document
// only stores, splices and weighs spans; their size in bytes is what they
// hold in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/Settings.h"

namespace sprout {

// The settings of a text whose notation reads some of them itself (the
// rule language's "angle:"): that angle, printed as the notation prints
// numbers, and the others as written, name and value, in text order.
struct OwnSettings {
  std::string angle;
  std::vector<std::pair<std::string, std::string>> settings;
  // The line of each of `settings`, counted from 1.
  std::vector<std::size_t> lines;
};

// The parameters of the word's commands, where the notation gives them
// (the rule language's modules): command k's are values[first[k]] up to
// values[first[k + 1]]. Null `first`: the commands have none. Valid until
// the word changes.
struct CommandParameters {
  const std::uint32_t* first = nullptr;
  const double* values = nullptr;
};

// A rewrite made: at `start`, the span `removed` became `inserted`.
struct Rewritten {
  std::size_t start = 0;
  std::string removed;
  std::string inserted;
};

class Notation {
 public:
  Notation() = default;
  Notation(const Notation&) = default;
  Notation& operator=(const Notation&) = default;
  virtual ~Notation() = default;

  // A text in the rule language (modules/isModuleText) opens as one, any
  // other text in the compact notation. Refuses as Document::open says.
  static std::unique_ptr<Notation> open(std::string_view text,
                                        std::uint64_t budget,
                                        std::string& reason);

  virtual std::unique_ptr<Notation> clone() const = 0;

  // The walker's command string: command i is the word's command i.
  virtual const std::string& commands() const = 0;
  // The document as a file, with the current word.
  virtual std::string text() const = 0;
  virtual std::size_t ruleSetCount() const = 0;
  // Whether the text is a bare word, with no rule sets and nothing kept
  // around it.
  virtual bool bare() const = 0;
  // The compact notation's grammar; one with no rule sets for any other.
  virtual const LSystem& grammar() const;
  // The text's settings lines and the warnings on its likely mistakes;
  // none where the notation's own reading takes its settings. The settings
  // are views valid until the next call.
  virtual TextNotes notes() const { return {}; }
  // The settings of a notation whose own reading takes them, which a text
  // of the rule language draws with (as lsystem draws it); none for one
  // whose settings are its notes' settings lines.
  virtual std::optional<OwnSettings> ownSettings() const {
    return std::nullopt;
  }
  virtual CommandParameters parameters() const { return {}; }
  // What of the word its text would not read back as written, said as
  // "'/*', which the text reads as …"; empty when the text reads back to
  // this word (always, in a notation whose words need no reading).
  virtual std::string unreadable() const { return {}; }
  // Whether a rewrite's result depends on the step it is made as (seeded
  // choices): the document then records the step with the rewrite.
  virtual bool stepped() const = 0;
  // The steps the word was grown by when the text was opened (the rule
  // language's "steps:"): the document's first rewrite is the next one.
  virtual std::uint64_t openedSteps() const { return 0; }

  // What a later rewrite needs of the word that its text does not say (the
  // rule language's origins, where a choice is weighted), or empty; for a
  // link whose text is not the one first opened. restore() takes it back,
  // refusing what does not fit the word.
  virtual std::string state() const { return ""; }
  virtual bool restore(std::string_view state) { return state.empty(); }

  // The commands from `at` up to its branch's closing "]" included, or to
  // the end: at least 1.
  virtual std::size_t branchLength(std::size_t at) const = 0;

  // The length that rewrite(from, ruleSet, step, budget) would give the
  // word, for a rule set that exists; past `budget` it may say only
  // budget + 1.
  virtual std::uint64_t rewrittenLength(std::int32_t from, int ruleSet,
                                        std::uint64_t step,
                                        std::uint64_t budget) const = 0;
  // One rewrite, the step-th, with an existing rule set of the branch from
  // `from` (negative: the whole word). Returns why it was refused (over
  // the budget, no word left, nothing changed), or empty when it was made
  // and `done` says what it did.
  virtual std::string rewrite(std::int32_t from, int ruleSet,
                              std::uint64_t step, std::uint64_t budget,
                              Rewritten& done) = 0;

  // Commands [begin, end) as a span.
  virtual std::string span(std::size_t begin, std::size_t end) const = 0;
  // Commands that the walker put in place of commands [at, end) (a drag)
  // as a span; first, why they cannot be in the word, or empty when they
  // can.
  virtual std::string refusalOfCommands(std::string_view commands) const = 0;
  virtual std::string spanOfCommands(std::string_view commands, std::size_t at,
                                     std::size_t end) const = 0;
  // What a span holds, as commands.
  virtual std::size_t countOf(const std::string& span) const = 0;
  virtual std::string commandsOf(const std::string& span) const = 0;
  // At command `at`, the span `out` (which is there) becomes `in`.
  virtual void splice(std::size_t at, const std::string& out,
                      const std::string& in) = 0;

  // A rewrite or a splice either happens whole or throws having changed
  // nothing (std::bad_alloc, say). The word it replaced is kept until
  // settle(), so that revert() can put it back without allocating should
  // what the document does next fail: a change is all or nothing.
  virtual void revert() noexcept = 0;
  virtual void settle() noexcept = 0;

  // The bytes the word holds, as the budget counts them (a span holds as
  // many as its commands do in the word): also what reading or writing the
  // whole word costs a replay, in the units of kReplayBudget.
  virtual std::uint64_t wordBytes() const = 0;
  // What rewrite(from, ruleSet, ...) costs a replay, counted without
  // rewriting: the modules it reads, all those that its contexts look at
  // included, and the copy of the rest of the word, however cheap that
  // copy happens to be.
  virtual std::uint64_t rewriteWork(std::int32_t from, int ruleSet) const = 0;
};

// The most work that growing a text by its "steps:" at opening may do, in
// the units of kReplayBudget (what each step reads and writes, as a
// rewrite's replay counts it): a tenth of a second's worth, and enough on
// top for the steps of a word that doubles up to the budget (some 55 bytes
// of work for each command it ends with). A text whose steps would take
// more, however small its word stays, is refused.
std::uint64_t openWorkOf(std::uint64_t budget);

// The bytes a word may hold for each command of a budget: a budget of n
// commands lets a word hold n * kBytesPerCommand bytes, its modules and
// their parameters as they lie in memory. A word of modules without
// parameters at the budget fits; one of modules with many parameters
// meets the bytes first.
constexpr std::uint64_t kBytesPerCommand = 16;
std::uint64_t byteBudgetOf(std::uint64_t budget);

// The two notations, for Notation::open.
std::unique_ptr<Notation> openCompact(std::string_view text,
                                      std::uint64_t budget,
                                      std::string& reason);
std::unique_ptr<Notation> openModules(std::string_view text,
                                      std::uint64_t budget,
                                      std::string& reason);

// The refusals that both notations give in the same words.
std::string overBudget(std::uint64_t length, std::uint64_t budget);
std::string leavesNoWord(int ruleSet);
std::string changesNothing(int ruleSet);
std::string wordOverBudget(std::uint64_t length, std::uint64_t budget);
// A rewrite's word past the bytes of `budget` commands: `bytes` exactly,
// or as many as it could be (`atMost`).
std::string bytesOverBudget(std::uint64_t bytes, std::uint64_t budget,
                            bool atMost = false);
std::string wordBytesOverBudget(std::uint64_t bytes, std::uint64_t budget);
bool isTextByte(unsigned char byte);
std::string notText(unsigned char byte, std::size_t at);

}  // namespace sprout

#endif  // SPROUT_DOCUMENT_NOTATION_H
