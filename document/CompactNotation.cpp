// The compact notation: one byte a command, rule sets in blocks, the word
// after the last "}" (grammar/).

#include <algorithm>

#include "document/Notation.h"
#include "grammar/RuleText.h"
#include "grammar/StreamedRewrite.h"

namespace sprout {

namespace {

// Why `text` cannot be a document's text, or empty when it can: the fault
// that comes first in it.
std::string refusalOf(std::string_view text) {
  const std::optional<BlockFault> blocks = blockFault(text);
  const std::size_t end = blocks ? blocks->at : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isTextByte(byte)) return notText(byte, i);
  }
  return blocks ? blocks->reason : "";
}

class Compact final : public Notation {
 public:
  Compact(const RuleText& parts)
      : head_(parts.head), ending_(parts.ending), grammar_(grammarOf(parts)) {}

  std::unique_ptr<Notation> clone() const override {
    return std::make_unique<Compact>(*this);
  }
  const std::string& commands() const override { return grammar_.word; }

  std::string text() const override {
    const std::string& word = grammar_.word;
    // A reader drops one "\n", then one "\r", at the end of the text: a
    // word that a rewrite left ending in one of them needs a line end after
    // it that takes only itself away, or it would lose a byte when opened
    // again.
    const char last = word.empty() ? '\0' : word.back();
    std::string_view ending = ending_;
    if ((ending.empty() && (last == '\n' || last == '\r')) ||
        (ending == "\n" && last == '\r')) {
      ending = last == '\r' ? "\r\n" : "\n";
    }
    std::string text;
    text.reserve(head_.size() + word.size() + ending.size());
    text += head_;
    text += word;
    text += ending;
    return text;
  }

  std::size_t ruleSetCount() const override { return grammar_.ruleSets.size(); }
  bool bare() const override { return head_.empty(); }
  const LSystem& grammar() const override { return grammar_; }
  TextNotes notes() const override {
    // The notes' settings are views of the text: it is kept here, as it
    // stands now, until they are asked for again.
    notesText_ = text();
    return readNotes(splitRuleText(notesText_), grammar_);
  }
  bool stepped() const override { return false; }

  std::size_t branchLength(std::size_t at) const override {
    return grammar_.branchLength(at);
  }

  std::uint64_t rewrittenLength(std::int32_t from, int ruleSet, std::uint64_t,
                                std::uint64_t) const override {
    return grammar_.rewriteExtent(from, ruleSet).length;
  }

  std::string rewrite(std::int32_t from, int ruleSet, std::uint64_t,
                      std::uint64_t budget, Rewritten& done) override {
    const RewriteExtent extent = grammar_.rewriteExtent(from, ruleSet);
    if (extent.length > budget) return overBudget(extent.length, budget);
    // A document's word is never empty: it could not be opened again.
    if (extent.length == 0) return leavesNoWord(ruleSet);
    if (rewriteChangesNothing(grammar_, from, ruleSet)) {
      return changesNothing(ruleSet);
    }
    const std::string& word = grammar_.word;
    Rewritten made;
    made.start = extent.start;
    made.removed = word.substr(extent.start, extent.end - extent.start);
    // The closing bracket and what follows it are copied as they are.
    const std::size_t tail = word.size() - extent.end;
    std::string previous = word;
    try {
      grammar_.rewrite(from, ruleSet);
      made.inserted =
          word.substr(extent.start, word.size() - tail - extent.start);
    } catch (...) {
      grammar_.word.swap(previous);
      throw;
    }
    previous_.swap(previous);
    done = std::move(made);
    return "";
  }

  std::string span(std::size_t begin, std::size_t end) const override {
    return grammar_.word.substr(begin, end - begin);
  }
  std::string refusalOfCommands(std::string_view commands) const override {
    const bool text = std::all_of(
        commands.begin(), commands.end(),
        [](char byte) { return isTextByte(static_cast<unsigned char>(byte)); });
    if (!text || commands.find_first_of("{}") != std::string_view::npos) {
      return "the grown word is not a word: it holds a brace or a "
             "control byte";
    }
    return "";
  }
  std::string spanOfCommands(std::string_view commands, std::size_t,
                             std::size_t) const override {
    return std::string(commands);
  }
  std::size_t countOf(const std::string& span) const override {
    return span.size();
  }
  std::string commandsOf(const std::string& span) const override {
    return span;
  }
  void splice(std::size_t at, const std::string& out,
              const std::string& in) override {
    const std::string& word = grammar_.word;
    std::string next;
    next.reserve(word.size() - out.size() + in.size());
    next.append(word, 0, at);
    next += in;
    next.append(word, at + out.size());
    previous_.swap(grammar_.word);
    grammar_.word.swap(next);
  }
  void revert() noexcept override { grammar_.word.swap(previous_); }
  void settle() noexcept override { std::string().swap(previous_); }
  std::uint64_t wordBytes() const override { return grammar_.word.size(); }
  std::uint64_t rewriteWork(std::int32_t, int) const override {
    return grammar_.word.size();
  }

 private:
  std::string head_;
  mutable std::string notesText_;
  std::string ending_;
  LSystem grammar_;
  // The word before the last change, until it is settled.
  std::string previous_;
};

}  // namespace

std::unique_ptr<Notation> openCompact(std::string_view text,
                                      std::uint64_t budget,
                                      std::string& reason) {
  reason = refusalOf(text);
  if (!reason.empty()) return nullptr;
  const RuleText parts = splitRuleText(text);
  if (parts.word.empty()) {
    reason = parts.bare() ? "it is empty: there is no word to draw"
                          : "there is no word after the last }";
    return nullptr;
  }
  if (parts.word.size() > budget) {
    reason = wordOverBudget(parts.word.size(), budget);
    return nullptr;
  }
  return std::make_unique<Compact>(parts);
}

}  // namespace sprout
