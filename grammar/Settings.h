#ifndef SPROUT_GRAMMAR_SETTINGS_H
#define SPROUT_GRAMMAR_SETTINGS_H

// What a rule text says beside its rules and its word: the settings lines
// that carry its drawing, and the mistakes its writer most likely made.
//
// A settings line stands above the first block, on a line of its own:
//
//   turtle: lines
//   angle: 60
//
// Only the names of the drawing options make one; every other line is
// prose. The values are not read here: each is the text of a command-line
// option's value, for that option's own parser.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/RuleText.h"

namespace sprout {

struct SettingLine {
  std::string_view name;   // "angle"
  std::string_view value;  // "60": the blanks around it (and a CR) dropped
  std::size_t line = 0;    // counted from 1
};

// The names that make a line "NAME: VALUE" a setting.
bool isSettingName(std::string_view name);

struct TextNotes {
  // In the order they stand; a name given twice is there twice.
  std::vector<SettingLine> settings;
  // One line each, without a line end, starting with the line of the text
  // they are about ("line 3: ...").
  std::vector<std::string> warnings;
};

// The settings lines of `text`, and a warning for each kind of likely
// mistake in it: a key with a blank or a line end in it, or of more than one
// byte, none of which ever rewrites; "=" or "->" in a block; bytes above 127
// in a block (a Unicode minus for "-"); a replacement whose brackets do not
// pair ("{F:F[+F;}"); a bare word that reads as an arrow rule ("F -> F+F").
// (A text with a line "ω: F" is in the rule language, which reads it
// as its axiom, and never comes here.) Each kind is said once, at its first
// place, with the number of others. `grammar` is grammarOf(text), whose rule
// sets are the blocks' keys as the grammar reads them.
TextNotes readNotes(const RuleText& text, const LSystem& grammar);

// A warning when none of the letters `draws` can ever stand in the word:
// not in it now and in no replacement that rewriting it, with any of the rule
// sets and any number of steps, can bring into it. Its text is "nothing to
// draw: " + `turtle` (as "the line turtle draws with") + the letters + the
// word's own letters, then `advice`. Empty when a letter can stand there.
std::string drawsNothing(const LSystem& grammar, std::string_view draws,
                         std::string_view turtle, std::string_view advice);

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_SETTINGS_H
