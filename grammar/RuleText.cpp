/*
 * Cuts a rule text into views, builds a grammar from such a cut, and separately scans a raw text
 * for braces that do not pair; the views own no bytes, so the text must outlive them.
 */
#include "grammar/RuleText.h"

#include <string>

namespace sprout {

RuleText splitRuleText(std::string_view text) {
  RuleText parts;
  std::string_view body = text;
  // As lsystem has always read its input: one "\n", then one "\r".
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  // Measured before the body is cut further: for "F\r\n" the body is 1 byte long, so the ending is
  // "\r\n".
  parts.ending = text.substr(body.size());
  const std::size_t close = body.rfind('}');
  if (close == std::string_view::npos) {
    parts.word = body;
  } else {
    parts.head = body.substr(0, close + 1);
    parts.word = body.substr(close + 1);
  }
  return parts;
}

LSystem grammarOf(const RuleText& text) {
  LSystem grammar;
  if (text.bare()) {
    grammar.word = std::string(text.word);
  } else {
    // Head and word are neighbours in the text, so joining them restores it without its line end.
    std::string body(text.head);
    body += text.word;
    grammar.parse(std::move(body));
  }
  return grammar;
}

std::optional<BlockFault> blockFault(std::string_view text) {
  // A flag is enough, with no depth count, since a second "{" returns at once: "{a{" faults at 2
  // and names offset 0.
  bool open = false;
  std::size_t openedAt = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      if (open) {
        return BlockFault{i, "the { at offset " + std::to_string(i) +
                                 " opens a block inside the block opened at "
                                 "offset " +
                                 std::to_string(openedAt)};
      }
      open = true;
      openedAt = i;
    } else if (text[i] == '}') {
      if (!open) {
        return BlockFault{
            i, "the } at offset " + std::to_string(i) + " closes no block"};
      }
      open = false;
    }
  }
  if (open) {
    return BlockFault{
        text.size(),
        "the { at offset " + std::to_string(openedAt) + " is never closed"};
  }
  return std::nullopt;
}

}  // namespace sprout
