#include "document/Document.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>

#include "modules/Modules.h"

namespace sprout {

namespace {

constexpr std::string_view kMagic = "sprout document 1\n";

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a change holds in memory, as kHistoryBudget counts it.
std::size_t weightOf(const Change& change) {
  return sizeof(Change) + change.removed.size() + change.inserted.size();
}

// A little reader of the link's bytes: every number whole and in range,
// every separator where it belongs.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  // Takes the bytes only when they match, so a failed literal leaves the reader where it was.
  bool literal(std::string_view expected) {
    if (rest_.substr(0, expected.size()) != expected) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  template <typename Int>
  bool number(Int& value) {
    // from_chars skips no blanks and takes no plus sign, and a minus only for a signed type. A
    // value too large for Int is an error, not a wrapped number.
    const char* const begin = rest_.data();
    const auto [stop, error] =
        std::from_chars(begin, begin + rest_.size(), value);
    if (error != std::errc{} || stop == begin) return false;
    rest_.remove_prefix(static_cast<std::size_t>(stop - begin));
    return true;
  }
  bool bytes(std::size_t count, std::string& out) {
    // The count comes from the input, so it is compared with what is left before anything is
    // copied.
    if (rest_.size() < count) return false;
    out.assign(rest_.substr(0, count));
    rest_.remove_prefix(count);
    return true;
  }
  // The next word up to a blank or a line end.
  std::string_view name() {
    // The separator stays unread for the caller to check. With no separator left the rest is
    // taken, and at the end of the input the name is empty.
    const std::size_t stop = rest_.find_first_of(" \n");
    const std::string_view taken = rest_.substr(0, stop);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::optional<Document> Document::open(std::string text, std::uint64_t budget,
                                       std::string& reason) {
  std::unique_ptr<Notation> notation = Notation::open(text, budget, reason);
  if (!notation) return std::nullopt;
  // A word grown at opening (by the text's steps) that its text would not
  // read back as could not be saved as it is shown.
  if (const std::string fault = notation->unreadable(); !fault.empty()) {
    reason = "its word would hold " + fault;
    return std::nullopt;
  }
  Document document;
  document.notation_ = std::move(notation);
  document.budget_ = budget;
  document.opened_ = std::move(text);
  document.forgottenStep_ = document.notation_->openedSteps();
  return document;
}

Document::Document(const Document& other)
    : opened_(other.opened_),
      openedState_(other.openedState_),
      notation_(other.notation_->clone()),
      forgottenStep_(other.forgottenStep_),
      budget_(other.budget_),
      history_(other.history_),
      applied_(other.applied_),
      savedAt_(other.savedAt_),
      historyBytes_(other.historyBytes_),
      replayWork_(other.replayWork_),
      historyWork_(other.historyWork_),
      forgotten_(other.forgotten_) {}

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

std::string Document::text() const { return notation_->text(); }

bool Document::hasRuleSet(int ruleSet) const {
  return ruleSet >= 0 && static_cast<std::size_t>(ruleSet) < ruleSetCount();
}

std::uint64_t Document::nextStep() const {
  // One more than the last rewrite's in the word's making: the count of
  // rewrites that made it, unless a link named other steps.
  for (std::size_t i = applied_; i > 0; --i) {
    if (history_[i - 1].kind == Change::Kind::kRewrite) {
      return history_[i - 1].step + 1;
    }
  }
  return forgottenStep_ + 1;
}

std::optional<std::uint64_t> Document::rewrittenLength(std::int32_t from,
                                                       int ruleSet) const {
  if (!hasRuleSet(ruleSet)) return std::nullopt;
  return notation_->rewrittenLength(from, ruleSet, nextStep(), budget_);
}

Outcome Document::rewrite(std::int32_t from, int ruleSet) {
  return rewriteAs(from, ruleSet, nextStep());
}

Outcome Document::rewriteAs(std::int32_t from, int ruleSet,
                            std::uint64_t step) {
  if (!hasRuleSet(ruleSet)) {
    const std::size_t count = ruleSetCount();
    return {false,
            "there is no rule set " + std::to_string(ruleSet + 1) +
                (count == 0 ? ": the text defines none"
                            : ": the text defines " +
                                  plural(count, "rule set", "rule sets"))};
  }
  const std::uint64_t work = notation_->rewriteWork(from, ruleSet);
  Rewritten done;
  std::string refusal = notation_->rewrite(from, ruleSet, step, budget_, done);
  ++revision_;
  if (!refusal.empty()) return {false, std::move(refusal)};
  Change change;
  change.kind = Change::Kind::kRewrite;
  change.at = from;
  change.ruleSet = ruleSet;
  change.step = notation_->stepped() ? step : 0;
  change.spliceAt = done.start;
  change.removed = std::move(done.removed);
  change.inserted = std::move(done.inserted);
  return record(std::move(change), work);
}

Outcome Document::prune(std::size_t at) {
  const std::string& word = this->word();
  if (at >= word.size()) {
    return {false, "there is no command " + std::to_string(at) +
                       " to prune from: the word has " +
                       plural(word.size(), "command", "commands")};
  }
  const std::size_t count = notation_->branchLength(at) - 1;
  if (count == 0) {
    return {false, "nothing to prune: command " + std::to_string(at) +
                       (word[at] == ']' ? " closes its branch"
                                        : " is the last of its branch")};
  }
  Change change;
  change.kind = Change::Kind::kPrune;
  change.at = static_cast<std::int64_t>(at);
  change.spliceAt = at;
  change.removed = notation_->span(at, at + count);
  const std::uint64_t work = notation_->wordBytes();
  apply(change, true);
  return record(std::move(change), work);
}

Outcome Document::grow(std::string_view grown) {
  const std::string& word = this->word();
  if (grown == word) return {false, "the drag grew nothing"};
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(word.size(), grown.size());
  while (prefix < shorter && word[prefix] == grown[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         word[word.size() - 1 - suffix] == grown[grown.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view added =
      grown.substr(prefix, grown.size() - suffix - prefix);
  std::string refusal = notation_->refusalOfCommands(added);
  if (!refusal.empty()) return {false, std::move(refusal)};
  const std::size_t removed = word.size() - suffix - prefix;
  if (word.size() - removed + added.size() > budget_) {
    return {false, "the grown word would be over the budget of " +
                       std::to_string(budget_) + " commands"};
  }
  Change change;
  change.kind = Change::Kind::kGrow;
  change.at = static_cast<std::int64_t>(prefix);
  change.spliceAt = prefix;
  change.removed = notation_->span(prefix, prefix + removed);
  change.inserted = notation_->spanOfCommands(added, prefix, prefix + removed);
  const std::uint64_t bytes = notation_->wordBytes();
  if (bytes - change.removed.size() + change.inserted.size() >
      byteBudgetOf(budget_)) {
    return {false, "the grown word would be over the budget of " +
                       std::to_string(byteBudgetOf(budget_)) + " bytes"};
  }
  apply(change, true);
  return record(std::move(change), bytes);
}

Outcome Document::record(Change change, std::uint64_t before) {
  // The change is in the word and can still be taken back: until the
  // history holds it, whatever fails (memory, say) takes it back and
  // leaves the document as it was.
  const std::size_t weight = weightOf(change);
  std::uint64_t work = 0;
  try {
    // The bytes of a word may come to hold a line that begins "axiom:":
    // the text would then be read in the other notation when it is opened
    // again, so such a change is taken back and said.
    if (word().find("axiom") != std::string::npos &&
        modules::isModuleText(text()) != modules::isModuleText(opened_)) {
      notation_->revert();
      notation_->settle();
      ++revision_;
      return {false,
              "the word would hold a line beginning \"axiom:\", and its text "
              "would open in the rule language: nothing changed"};
    }
    // Neighbours grown apart can come to spell what the text reads as
    // something else (a comment, a character): its text would open to
    // another word, so such a change is taken back too.
    if (const std::string fault = notation_->unreadable(); !fault.empty()) {
      notation_->revert();
      notation_->settle();
      ++revision_;
      return {false, "the word would hold " + fault + ": nothing changed"};
    }
    // What replaying it from a link costs, as deserialize counts: the
    // word before it (or the rewrite's reading of it) and the one after
    // it; its undo costs no more than that.
    work = 2 * kChangeWork + before + notation_->wordBytes();
    history_.push_back(std::move(change));
    try {
      replayWork_.push_back(work);
    } catch (...) {
      history_.pop_back();
      throw;
    }
  } catch (...) {
    notation_->revert();
    notation_->settle();
    ++revision_;
    throw;
  }
  notation_->settle();
  // The changes that could have been redone go; none of this allocates.
  const std::size_t last = history_.size() - 1;
  for (std::size_t i = applied_; i < last; ++i) {
    historyBytes_ -= weightOf(history_[i]);
    historyWork_ -= replayWork_[i];
  }
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(applied_),
                 history_.begin() + static_cast<std::ptrdiff_t>(last));
  replayWork_.erase(replayWork_.begin() + static_cast<std::ptrdiff_t>(applied_),
                    replayWork_.begin() + static_cast<std::ptrdiff_t>(last));
  if (savedAt_ != std::string::npos && savedAt_ > applied_) {
    savedAt_ = std::string::npos;
  }
  historyBytes_ += weight;
  historyWork_ += work;
  applied_ = history_.size();
  if (historyBytes_ > kHistoryBudget || historyWork_ > workLimit()) {
    forgetOldest();
  }
  return {true, ""};
}

std::uint64_t Document::workLimit() const {
  // Replaying every change and undoing each of them stays within the
  // replay's budget: the link of any session opens again.
  const std::uint64_t reserve = kChangeWork;
  return reserve < kReplayBudget ? (kReplayBudget - reserve) / 2 : 0;
}

void Document::forgetOldest() {
  // Down to 15/16 of the budgets: small changes on a long word then rebuild
  // the text below once in many changes, not at each. The newest change
  // stays, whatever it weighs: it is what was just done.
  std::size_t count = 0;
  std::size_t bytes = historyBytes_;
  std::uint64_t work = historyWork_;
  while (count + 1 < history_.size() &&
         (bytes > kHistoryBudget - kHistoryBudget / 16 ||
          work > workLimit() - workLimit() / 16)) {
    bytes -= weightOf(history_[count]);
    work -= replayWork_[count];
    ++count;
  }
  if (count == 0) return;
  // Letting go is only thrift: should the memory for the new base be
  // wanting, the history stays as it is until the next change tries again.
  std::string text;
  std::string state;
  std::uint64_t step = forgottenStep_;
  try {
    std::string reason;
    std::unique_ptr<Notation> base = Notation::open(opened_, budget_, reason);
    if (!base || !base->restore(openedState_)) return;
    for (std::size_t i = 0; i < count; ++i) {
      const Change& change = history_[i];
      base->splice(change.spliceAt, change.removed, change.inserted);
      base->settle();
      if (change.kind == Change::Kind::kRewrite) step = change.step;
    }
    text = base->text();
    state = base->state();
  } catch (const std::bad_alloc&) {
    return;
  }
  opened_.swap(text);
  openedState_.swap(state);
  forgottenStep_ = step;
  history_.erase(history_.begin(),
                 history_.begin() + static_cast<std::ptrdiff_t>(count));
  replayWork_.erase(replayWork_.begin(),
                    replayWork_.begin() + static_cast<std::ptrdiff_t>(count));
  historyBytes_ = bytes;
  historyWork_ = work;
  // Every change was applied: record() dropped those that were taken back.
  applied_ -= count;
  savedAt_ = savedAt_ == std::string::npos || savedAt_ < count
                 ? std::string::npos
                 : savedAt_ - count;
  forgotten_ += count;
}

void Document::apply(const Change& change, bool forward) {
  const std::string& out = forward ? change.removed : change.inserted;
  const std::string& in = forward ? change.inserted : change.removed;
  notation_->splice(change.spliceAt, out, in);
  ++revision_;
}

void Document::applySettled(const Change& change, bool forward) {
  apply(change, forward);
  notation_->settle();
}

Outcome Document::undo() {
  if (!canUndo()) {
    if (forgotten_ == 0) return {false, "nothing to undo"};
    return {false, "nothing more to undo: the oldest " +
                       plural(forgotten_, "change was", "changes were") +
                       " let go, to keep the history within " +
                       std::to_string(kHistoryBudget >> 20) +
                       " MiB and its link quick to open"};
  }
  applySettled(history_[applied_ - 1], false);
  --applied_;
  return {true, ""};
}

Outcome Document::redo() {
  if (!canRedo()) return {false, "nothing to redo"};
  applySettled(history_[applied_], true);
  ++applied_;
  return {true, ""};
}

std::string Document::serialize() const {
  std::string bytes(kMagic);
  bytes += "text " + std::to_string(opened_.size()) + "\n";
  bytes += opened_;
  bytes += "\n";
  if (!openedState_.empty()) {
    bytes += "origins " + std::to_string(openedState_.size()) + "\n";
    bytes += openedState_;
    bytes += "\n";
  }
  for (const Change& change : history_) {
    switch (change.kind) {
      case Change::Kind::kGrow: {
        const std::string added = notation_->commandsOf(change.inserted);
        bytes += "grow " + std::to_string(change.spliceAt) + " " +
                 std::to_string(notation_->countOf(change.removed)) + " " +
                 std::to_string(added.size()) + "\n";
        bytes += added;
        bytes += "\n";
        break;
      }
      case Change::Kind::kRewrite:
        bytes += "rewrite " + std::to_string(change.at) + " " +
                 std::to_string(change.ruleSet);
        if (notation_->stepped()) bytes += " " + std::to_string(change.step);
        bytes += "\n";
        break;
      case Change::Kind::kPrune:
        bytes += "prune " + std::to_string(change.at) + "\n";
        break;
    }
  }
  bytes += "undone " + std::to_string(history_.size() - applied_) + "\n";
  return bytes;
}

std::optional<Document> Document::deserialize(std::string_view bytes,
                                              std::uint64_t budget,
                                              std::string& reason) {
  Reader in(bytes);
  std::size_t size = 0;
  std::string text;
  if (!in.literal(kMagic) || !in.literal("text ") || !in.number(size) ||
      !in.literal("\n") || !in.bytes(size, text) || !in.literal("\n")) {
    reason = "it does not hold a document";
    return std::nullopt;
  }
  std::string state;
  if (in.literal("origins ") &&
      (!in.number(size) || !in.literal("\n") || !in.bytes(size, state) ||
       !in.literal("\n") || state.empty())) {
    reason = "its origins are damaged";
    return std::nullopt;
  }
  std::optional<Document> document = open(std::move(text), budget, reason);
  if (!document) {
    reason = "its document cannot be opened: " + reason;
    return std::nullopt;
  }
  if (!document->notation_->restore(state)) {
    reason = "its origins do not fit its word";
    return std::nullopt;
  }
  document->openedState_ = std::move(state);
  // Each change and each undo reads the word and writes one, and a
  // rewrite reads what its rule set looks at: a link cannot ask for more
  // of that than kReplayBudget, however small it is itself. Each is
  // counted before it is made, and what it made after.
  std::uint64_t work = 0;
  const auto withinWork = [&](std::uint64_t cost, const std::string& where) {
    work += kChangeWork + cost;
    if (work <= kReplayBudget) return true;
    reason = "it is too much work to replay: by " + where +
             " its changes have passed " + std::to_string(kReplayBudget >> 20) +
             " MiB of words";
    return false;
  };
  const Notation& notation = *document->notation_;
  for (std::size_t number = 1;; ++number) {
    const std::string_view kind = in.name();
    const std::string where = "change " + std::to_string(number);
    Outcome outcome;
    if (kind == "undone") {
      std::size_t undone = 0;
      if (!in.literal(" ") || !in.number(undone) || !in.literal("\n") ||
          !in.empty() || undone > document->history_.size()) {
        reason = "its count of changes taken back is damaged";
        return std::nullopt;
      }
      for (std::size_t i = 0; i < undone; ++i) {
        if (!withinWork(notation.wordBytes(), "the undos")) {
          return std::nullopt;
        }
        document->undo();
      }
      // The link's document has never been saved anywhere.
      document->savedAt_ = std::string::npos;
      return document;
    }
    if (kind == "grow") {
      std::size_t at = 0;
      std::size_t removed = 0;
      std::size_t count = 0;
      std::string inserted;
      if (!in.literal(" ") || !in.number(at) || !in.literal(" ") ||
          !in.number(removed) || !in.literal(" ") || !in.number(count) ||
          !in.literal("\n") || !in.bytes(count, inserted) ||
          !in.literal("\n") || at > document->word().size() ||
          removed > document->word().size() - at) {
        reason = where + " (a grow) is damaged";
        return std::nullopt;
      }
      if (!withinWork(notation.wordBytes(), where)) return std::nullopt;
      std::string grown = document->word();
      grown.replace(at, removed, inserted);
      outcome = document->grow(grown);
    } else if (kind == "rewrite") {
      std::int32_t from = 0;
      int ruleSet = 0;
      std::uint64_t step = document->nextStep();
      const bool stepped = notation.stepped();
      if (!in.literal(" ") || !in.number(from) || !in.literal(" ") ||
          !in.number(ruleSet) ||
          (stepped && (!in.literal(" ") || !in.number(step))) ||
          !in.literal("\n")) {
        reason = where + " (a rewrite) is damaged";
        return std::nullopt;
      }
      if (!withinWork(notation.rewriteWork(from, ruleSet), where)) {
        return std::nullopt;
      }
      outcome = document->rewriteAs(from, ruleSet, step);
    } else if (kind == "prune") {
      std::size_t at = 0;
      if (!in.literal(" ") || !in.number(at) || !in.literal("\n")) {
        reason = where + " (a prune) is damaged";
        return std::nullopt;
      }
      if (!withinWork(notation.wordBytes(), where)) return std::nullopt;
      outcome = document->prune(at);
    } else {
      reason = where + " is of no known kind";
      return std::nullopt;
    }
    if (!outcome.changed) {
      reason = where + " cannot be made again: " + outcome.reason;
      return std::nullopt;
    }
    if (!withinWork(notation.wordBytes(), where)) return std::nullopt;
  }
}

}  // namespace sprout
