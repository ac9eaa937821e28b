/*
 * Checks which lines of a rule text are read as settings, which mistakes are warned about and in
 * what exact words, and when a word can never show a drawing letter. Each text is split and parsed
 * into a grammar before readNotes or drawsNothing sees it, so the expected rule set numbers and
 * keys are those the parser yields. Most tests loop over a table of texts and compare whole
 * results, so a missing, extra or reordered entry fails. Warnings are compared to the letter:
 * rewording one means editing the tables here.
 */
#include "grammar/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/RuleText.h"

namespace sprout {
namespace {

// Splits the text once and hands the same parts to grammarOf and readNotes, which needs a grammar
// made from the very text it examines.
TextNotes notesOf(std::string_view text) {
  const RuleText parts = splitRuleText(text);
  return readNotes(parts, grammarOf(parts));
}

// An owning copy of a SettingLine, whose name and value are views, with the equality that
// comparing vectors in EXPECT_EQ requires.
struct Setting {
  std::string name;
  std::string value;
  std::size_t line;
  friend bool operator==(const Setting& a, const Setting& b) {
    return a.name == b.name && a.value == b.value && a.line == b.line;
  }
};

std::vector<Setting> settingsOf(std::string_view text) {
  std::vector<Setting> settings;
  // The range is a member of a temporary; binding it keeps the whole TextNotes alive until the
  // loop ends.
  for (const SettingLine& line : notesOf(text).settings) {
    settings.push_back(
        {std::string(line.name), std::string(line.value), line.line});
  }
  return settings;
}

TEST(SettingsTest, OnlyTheDrawingNamesAboveTheFirstBlockAreSettings) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Setting> settings;
  };
  const std::vector<Case> cases = {
      {"each name, prose between",
       "A curve.\nturtle: lines\nangle: 60\nheading: 0\nstep: 3\nwidth: 2\n"
       "stroke: red,blue\nbackground: white\nthinning: 0.5\ndraw: AB\n"
       "move: c\n\n{A:B;}A",
       {{"turtle", "lines", 2},
        {"angle", "60", 3},
        {"heading", "0", 4},
        {"step", "3", 5},
        {"width", "2", 6},
        {"stroke", "red,blue", 7},
        {"background", "white", 8},
        {"thinning", "0.5", 9},
        {"draw", "AB", 10},
        {"move", "c", 11}}},
      {"blanks around the value and a CR dropped, none needed",
       "  angle:   60 \r\nstep:3\r\n{F:FF;}F",
       {{"angle", "60", 1}, {"step", "3", 2}}},
      {"a value kept whole, an empty one too",
       "stroke: saddlebrown, forestgreen\nangle:\n{}F",
       {{"stroke", "saddlebrown, forestgreen", 1}, {"angle", "", 2}}},
      {"a name given twice is there twice",
       "angle: 60\nangle: 90\n{}F",
       {{"angle", "60", 1}, {"angle", "90", 2}}},
      {"other names, other cases and a blank before the colon are prose",
       "steps: 5\nAngle: 60\nangle : 60\nan angle: 60\n"
       "lsystem --angle 60 examples/x.txt\n{}F",
       {}},
      {"the line of the first block and what follows are not",
       "angle: 60\nstep: 2{F:FF;}\nwidth: 3\n{}F",
       {{"angle", "60", 1}}},
      {"nor a bare word's lines", "angle: 60\nF+F", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // EXPECT, not ASSERT, so that one failing case does not hide those after it; the trace names
    // the case, as a Setting has no printer of its own.
    EXPECT_EQ(settingsOf(test.text), test.settings);
  }
}

TEST(SettingsTest, LikelyMistakesAreSaidOnceEachWithTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"a well-formed text", "A text.\n\n{a:a[+a]a;}{+:-;-:+;}a[-a]a", {}},
      {"empty blocks and keys", "{}{:x;}w", {}},
      {"a key with a line end",
       "angle: 60\n{\nF:F+F;\nG:GG;\n}F",
       {"line 3: rule set 0's key \"\\nF\" has a line end in it, which a "
        "block keeps as it keeps every byte: write the block on one line "
        "(and 1 more like it)"}},
      {"a key with a blank",
       "{F:F;}\n{F :F+F;}F",
       {"line 2: rule set 1's key \"F \" has a blank in it, which a block "
        "keeps as it keeps every byte: write the pair without blanks, as in "
        "{F:F+F;}"}},
      {"a key of more than one byte",
       "{ab:c;a:b;}a",
       {"line 1: rule set 0's key \"ab\" is 2 bytes long, and only keys of "
        "one byte rewrite"}},
      {"an arrow in a block",
       "{a:b;}{F->F+F;}F",
       {"line 1: rule set 1 has \"->\" in it: a rule is written KEY:VALUE; "
        "as in {F:F+F;}"}},
      {"an equals sign in a block",
       "x\n\n{F=F+F}F",
       {"line 3: rule set 0 has \"=\" in it: a rule is written KEY:VALUE; as "
        "in {F:F+F;}"}},
      {"a Unicode minus in a block",
       "{F:F+F\xE2\x88\x92"
       "F;}F",
       {"line 1: rule set 0 has a Unicode minus, \"\xE2\x88\x92\", where the "
        "turn is the ASCII \"-\""}},
      {"another byte above 127",
       "{F:F\xC3\xA9;}F",
       {"line 1: rule set 0 has the byte 0xC3, above 127: a symbol is one "
        "byte, and the turtles read only ASCII"}},
      {"a bare word written as an arrow rule",
       "axiom F\nF -> F + F-F\n",
       {"line 2: the text has no block, so all of it is one word, but \"F -> "
        "F + F-F\" reads as a rule: write it as a block, {F:F+F-F;}, before "
        "the starting word"}},
      {"a bare word with a turn and a bracket", "a[->b]", {}},
      {"arrows and bytes outside the blocks are prose and word",
       "F -> F+F, with \xE2\x88\x92\n{F:F+F;}F->\xE2\x88\x92",
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(notesOf(test.text).warnings, test.warnings);
  }
}

TEST(SettingsTest, NothingToDrawWhenNoRewritingBringsADrawingLetter) {
  const std::string turtle = "the line turtle draws with";
  struct Case {
    const char* name;
    std::string text;
    std::string draws;
    std::string warning;
  };
  // Rule sets may be mixed: in {X:Y;}{Y:F;}X the first turns X to Y and the second Y to F, so F is
  // reached. In {X:Y;C:F;}X nothing brings a C, so its F does not count, and the letters listed
  // are the reachable X and Y. An F in the starting word is enough, even if one step removes it.
  const std::vector<Case> cases = {
      {"the arrowhead's letters", "{A:B-A-B;B:A+B+A;}A", "FG",
       "nothing to draw: the line turtle draws with F and G, and the word "
       "never holds one (its letters: A and B); advice"},
      {"named to draw", "{A:B-A-B;B:A+B+A;}A", "AB", ""},
      {"in the word only", "{F:G;}F", "F", ""},
      {"reached in a later step", "{X:Y;Y:Z;Z:F;}X", "F", ""},
      {"reached through another rule set", "{X:Y;}{Y:F;}X", "F", ""},
      {"in an unreached replacement", "{X:Y;C:F;}X", "F",
       "nothing to draw: the line turtle draws with F, and the word never "
       "holds one (its letters: X and Y); advice"},
      {"no letters at all", "{}+-", "F",
       "nothing to draw: the line turtle draws with F, and the word never "
       "holds one; advice"},
      {"no letter to draw with", "{}F", "",
       "nothing to draw: the line turtle draws with no letter, and the word "
       "never holds one (its letters: F); advice"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const LSystem grammar = grammarOf(splitRuleText(test.text));
    EXPECT_EQ(drawsNothing(grammar, test.draws, turtle, "advice"),
              test.warning);
  }
}

TEST(SettingsTest, AMistakeMadeTwiceIsSaidAtItsFirstLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"an arrow in two blocks",
       "{F->F+F;}\n{G->GG;}F",
       {"line 1: rule set 0 has \"->\" in it: a rule is written KEY:VALUE; "
        "as in {F:F+F;} (and 1 more like it)"}},
      {"keys of two bytes in two blocks",
       "{F:F;}\n{ab:c;}\n{cd:e;}F",
       {"line 2: rule set 1's key \"ab\" is 2 bytes long, and only keys of "
        "one byte rewrite (and 1 more like it)"}},
      {"two bare lines that read as rules",
       "F\nF -> FF\nG -> GG\n",
       {"line 2: the text has no block, so all of it is one word, but \"F -> "
        "FF\" reads as a rule: write it as a block, {F:FF;}, before the "
        "starting word (and 1 more like it)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(notesOf(test.text).warnings, test.warnings);
  }
}

TEST(SettingsTest, AKeyIsQuotedWithItsWholeCharacters) {
  struct Case {
    std::string text;
    std::string key;
  };
  // The blank ending each key sets off the blank-in-key warning, which quotes the key. Complete
  // UTF-8 characters are quoted as they are; a stray FF, the cut-off sequence E2 86 and the
  // control byte 7F come out as \x escapes.
  const std::vector<Case> cases = {
      {"{\xC2\xB0 :x;}a", "\"\xC2\xB0 \""},
      {"{\xE2\x86\x92 :x;}a", "\"\xE2\x86\x92 \""},
      {"{\xFF :x;}a", "\"\\xFF \""},
      {"{\xE2\x86 :x;}a", "\"\\xE2\\x86 \""},
      {"{\x7F :x;}a", "\"\\x7F \""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.key);
    const std::vector<std::string> warnings = notesOf(test.text).warnings;
    // Stops the test here, since warnings[0] on an empty vector would be undefined behaviour.
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0].substr(0, 26 + test.key.size()),
              "line 1: rule set 0's key " + test.key + " ");
  }
}

TEST(SettingsTest, AReplacementsUnpairedBracketsAreSaidAtTheirLine) {
  // Nested, adjacent and empty pairs all balance, so no warning comes.
  EXPECT_EQ(notesOf("{F:F[+F]F[-F]F;G:[G][];}F").warnings,
            std::vector<std::string>{});
  EXPECT_EQ(notesOf("turtle: lines\n{F:FF;G:G[+G;}{H:]H;}F").warnings,
            std::vector<std::string>{
                "line 2: rule set 0's replacement for \"G\" has a \"[\" "
                "without its \"]\" (and 1 more like it)"});
  EXPECT_EQ(notesOf("{a:];}x[a]y").warnings,
            std::vector<std::string>{
                "line 1: rule set 0's replacement for \"a\" has a \"]\" "
                "without its \"[\""});
  // The grammar reads them as written.
  EXPECT_EQ(grammarOf(splitRuleText("{F:F[+F;}F")).ruleSets[0].at("F"), "F[+F");
}

}  // namespace
}  // namespace sprout
