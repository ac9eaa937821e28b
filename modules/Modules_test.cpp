#include "modules/Modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "modules/Derivation.h"

namespace {

using namespace sprout::modules;

std::string derived(std::string_view text, std::uint64_t steps,
                    Derive how = {}) {
  const ModuleText t = parse(text);
  how.seed = how.seed == 0 ? t.seed : how.seed;
  return print(derive(t, how, steps));
}

// Each case's text is refused with its message (a member `text` and a
// member `message`).
template <typename Cases>
void expectRefused(const Cases& cases) {
  for (const auto& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const ParseError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

class Collect : public TextSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

std::string streamed(std::string_view text, std::uint64_t steps,
                     Derive how = {}) {
  const ModuleText t = parse(text);
  how.seed = how.seed == 0 ? t.seed : how.seed;
  Collect sink;
  stream(t, t.axiom, how, steps, sink);
  return sink.text;
}

// The book's parametric example, its productions as printed and the words
// it lists for the first four steps.
TEST(Modules, ParametricExampleGivesTheBooksWords) {
  const std::string text =
      "axiom: B(2)A(4,4)\n"
      "p1: A(x,y) : y <= 3 -> A(x*2, x+y)\n"
      "p2: A(x,y) : y > 3 -> B(x)A(x/y, 0)\n"
      "p3: B(x) : x < 1 -> C\n"
      "p4: B(x) : x >= 1 -> B(x-1)\n";
  const std::vector<std::string> book = {"B(2)A(4,4)", "B(1)B(4)A(1,0)",
                                         "B(0)B(3)A(2,1)", "CB(2)A(4,3)",
                                         "CB(1)A(8,7)"};
  for (std::size_t n = 0; n < book.size(); ++n) {
    EXPECT_EQ(derived(text, n), book[n]) << n << " steps";
    EXPECT_EQ(streamed(text, n), book[n]) << n << " steps";
  }
}

// A signal sent from the base along the axis and into a branch, the turns
// ignored; worked out by hand, module by module. Without the ignore line the
// first turn stops it.
TEST(Modules, SignalPassesIgnoredSymbolsAndBranches) {
  const std::string rules =
      "axiom: b+a[-a]a+a\n"
      "b < a -> b\n"
      "b -> a\n";
  const std::string text = "#ignore: +-  # turns\n" + rules;
  const std::vector<std::string> hand = {
      "b+a[-a]a+a", "a+b[-a]a+a", "a+a[-b]b+a", "a+a[-a]a+b", "a+a[-a]a+a"};
  for (std::size_t n = 0; n < hand.size(); ++n) {
    EXPECT_EQ(derived(text, n), hand[n]) << n << " steps";
  }
  EXPECT_EQ(derived(rules, 1), "a+a[-a]a+a");
  EXPECT_EQ(derived("ignore: +-\n" + rules, 1), "a+b[-a]a+a");
}

TEST(Modules, ContextsAcrossBrackets) {
  const std::string word = "ABC[DE][SG[HI[JK]L]MNO]";
  struct Case {
    const char* production;
    const char* after;  // the word after one step
  };
  const Case cases[] = {
      {"BC < S > G[H]M -> X", "ABC[DE][XG[HI[JK]L]MNO]"},
      {"C < S -> X", "ABC[DE][XG[HI[JK]L]MNO]"},
      {"S > GM -> X", "ABC[DE][XG[HI[JK]L]MNO]"},
      {"C < D -> X", "ABC[XE][SG[HI[JK]L]MNO]"},
      {"G < M > N -> X", "ABC[DE][SG[HI[JK]L]XNO]"},
      {"N > O -> X", "ABC[DE][SG[HI[JK]L]MXO]"},
      {"I < L -> X", "ABC[DE][SG[HI[JK]X]MNO]"},
      // Must not match: the skipped branch is no left context, a branch is
      // no right context unless named, the end of the branch stops.
      {"E < S -> X", word.c_str()},
      {"S > GH -> X", word.c_str()},
      {"S > G[H]N -> X", word.c_str()},
      {"A < D -> X", word.c_str()},
      {"O > A -> X", word.c_str()},
      {"BC < S > G[I]M -> X", word.c_str()},
      {"X < A -> X", word.c_str()},
  };
  for (const Case& c : cases) {
    const std::string text =
        "axiom: " + word + "\n" + std::string(c.production) + "\n";
    EXPECT_EQ(derived(text, 1), c.after) << c.production;
  }
}

TEST(Modules, ContextsBindParametersInOrder) {
  const std::string text =
      "axiom: A(1)B(2)[C(9)]D(3)\n"
      "A(a) < B(b) > D(d) : a + b < d + 1 -> B(a*100 + b*10 + d)\n";
  EXPECT_EQ(derived(text, 1), "A(1)B(123)[C(9)]D(3)");
}

// The textbook's monopodial tree with its constants, against the same
// productions written out as recursion.
TEST(Modules, DefinedConstantsTreeMatchesARecursion) {
  const std::string text =
      "#define r1 0.9  # the main axis' ratio\n"
      "#define r2 0.6\n"
      "#define a0 45\n"
      "#define a2 45\n"
      "#define d 137.5\n"
      "define: wr = 1 / sqrt(2)  # the width's ratio\n"
      "axiom: A(1,10)\n"
      "p1: A(l,w) -> !(w)F(l)[&(a0)B(l*r2,w*wr)]/(d)A(l*r1,w*wr)\n"
      "p2: B(l,w) -> !(w)F(l)[-(a2)$C(l*r2,w*wr)]C(l*r1,w*wr)\n"
      "p3: C(l,w) -> !(w)F(l)[+(a2)$B(l*r2,w*wr)]B(l*r1,w*wr)\n";
  const auto num = [](double v) {
    std::string out;
    printNumber(v, out);
    return out;
  };
  const double wr = 1 / std::sqrt(2.0);
  std::function<std::string(char, double, double, int)> grow =
      [&](char s, double l, double w, int n) -> std::string {
    if (n == 0) return std::string(1, s) + "(" + num(l) + "," + num(w) + ")";
    const std::string head = "!(" + num(w) + ")F(" + num(l) + ")[";
    if (s == 'A') {
      return head + "&(45)" + grow('B', l * 0.6, w * wr, n - 1) + "]/(137.5)" +
             grow('A', l * 0.9, w * wr, n - 1);
    }
    const char other = s == 'B' ? 'C' : 'B';
    return head + (s == 'B' ? "-(45)$" : "+(45)$") +
           grow(other, l * 0.6, w * wr, n - 1) + "]" +
           grow(other, l * 0.9, w * wr, n - 1);
  };
  for (int n = 0; n <= 6; ++n) {
    EXPECT_EQ(derived(text, static_cast<std::uint64_t>(n)),
              grow('A', 1, 10, n));
    EXPECT_EQ(streamed(text, static_cast<std::uint64_t>(n)),
              grow('A', 1, 10, n));
  }
}

TEST(Modules, ExpressionsAndNumbers) {
  struct Case {
    const char* expression;
    const char* printed;
  };
  const Case cases[] = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"-2^2", "-4"},
      {"2^3^2", "512"},
      {"2^-1", "0.5"},
      {"7%3", "1"},
      {"-7%3", "-1"},
      {"10/4", "2.5"},
      {"1<2", "1"},
      {"2<=1", "0"},
      {"3==3", "1"},
      {"3!=3", "0"},
      {"!0", "1"},
      {"!2", "0"},
      {"1&&0", "0"},
      {"0||2", "1"},
      {"1+1>1", "1"},
      // Left to right within a level, each level tighter than the last.
      {"8-2-1", "5"},
      {"16/4/2", "2"},
      {"2*3%4", "2"},
      {"3>=3", "1"},
      {"2>1", "1"},
      {"3==2<1", "0"},
      {"1||0&&0", "1"},
      {"sin(90)", "1"},
      {"cos(0)", "1"},
      {"sqrt(16)", "4"},
      {"exp(0)", "1"},
      {"log(1)", "0"},
      {"abs(-3)", "3"},
      {"floor(-1.5)", "-2"},
      {"ceil(1.2)", "2"},
      {"min(3,2)", "2"},
      {"max(1, 4)", "4"},
      {"0.1+0.2", "0.30000000000000004"},
      {"1/3", "0.3333333333333333"},
      {"1e20", "1e+20"},
      {"-0", "-0"},
      {"1.5e-7", "1.5e-07"},
      {"+.5", "0.5"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("axiom: F(") + c.expression + ")\n";
    EXPECT_EQ(derived(text, 0), std::string("F(") + c.printed + ")")
        << c.expression;
    // What is printed reads back as the same double.
    EXPECT_EQ(derived(std::string("axiom: F(") + c.printed + ")", 0),
              std::string("F(") + c.printed + ")");
  }
}

// Both ways of printing a number agree, on doubles of every kind: the
// browser build prints by digits, the native one with std::to_chars.
TEST(Modules, NumbersPrintTheSameEitherWay) {
  std::vector<double> values = {
      0.0,    -0.0, 1.0,    100.0, 1e6,       123456.0,
      1e15,   1e16, 1e21,   1e22,  5e-324,    1.7976931348623157e308,
      0.1,    1e-5, 1.5e-7, 2.5,   1.0 / 3.0, 1e100,
      12e-100};
  std::uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = mix(state + kGolden);
    double v = 0;
    std::memcpy(&v, &state, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    values.push_back(static_cast<double>(state >> (state % 64)));
    values.push_back(static_cast<double>(state % 100000) / 1000.0);
  }
  for (const double v : values) {
    std::string a;
    std::string b;
    printNumber(v, a);
    printNumberByDigits(v, b);
    ASSERT_EQ(a, b);
  }
}

TEST(Modules, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"F -> FF\n", "line 1: no axiom"},
      {"\n\n", "line 2: no axiom"},
      {"axiom: F(x)\n", "line 1: unknown name 'x'"},
      {"axiom: F\nF(x) -> F(y)\n", "line 2: unknown name 'y'"},
      {"axiom: F\nF(x -> G\n", "line 2: an unclosed parenthesis"},
      {"axiom: F((1)\n", "line 1: an unclosed parenthesis"},
      {"axiom: F\n-> G\n", "line 2: a production without a module"},
      {"axiom: F\nF -> G : heavy\n",
       "line 2: a weight that is not a number: 'heavy'"},
      {"axiom: F\nF -> G : -1\n", "line 2: a negative weight: '-1'"},
      {"axiom: F\nFG -> G\n", "line 2: a predecessor of more than one module"},
      {"axiom: F\ncolour: red\n", "line 2: unknown setting 'colour'"},
      {"axiom: F\nF G\n",
       "line 2: neither a setting nor a production (no '->')"},
      {"axiom: F\naxiom: G\n", "line 2: a second axiom"},
      {"axiom: F\nseed: -3\n", "line 2: a seed that is not a whole number"},
      {"axiom: F(foo(1))\n", "line 1: unknown function 'foo'"},
      {"axiom: F(min(1))\n", "line 1: min takes 2 arguments"},
      {"axiom: F(1 2)\n", "line 1: an unexpected '2'"},
      {"axiom: F\nF(x, x) -> G\n", "line 2: the name 'x' is bound twice"},
      {"axiom: F\n#define 1x 3\n", "line 2: '1x' is not a name to define"},
  };
  expectRefused(cases);
  EXPECT_THROW(parse("axiom: F(" + std::string(1000, '(') + ")"), ParseError);
}

TEST(Modules, ParametersThatStopBeingFiniteAreRefused) {
  const std::string text = "axiom: G F(1e300)\nF(x) -> F(x*x)\n";
  for (const bool inMemory : {true, false}) {
    try {
      inMemory ? derived(text, 3) : streamed(text, 3);
      ADD_FAILURE() << "no error";
    } catch (const DerivationError& e) {
      EXPECT_EQ(std::string(e.what()),
                "step 1, module F(1e+300): a parameter that is not finite");
    }
  }
}

TEST(Modules, SettingsAndRuleSets) {
  const ModuleText t = parse(
      "# a comment line\n"
      "axiom: A  # after the axiom\n"
      "angle: 22.5\nseed: 42\nsteps: 7\nstep: 3\ndraw: FG\n"
      "A -> AB\n"
      "set: two\n"
      "A -> C\n"
      "set:\n"
      "B -> D\n");
  EXPECT_EQ(t.angle, 22.5);
  EXPECT_EQ(t.seed, 42u);
  EXPECT_EQ(t.steps, 7u);
  ASSERT_EQ(t.settings.size(), 2u);
  EXPECT_EQ(t.settings[0].first, "step");
  EXPECT_EQ(t.settings[1].second, "FG");
  ASSERT_EQ(t.ruleSets.size(), 3u);
  Derive how;
  how.ruleSet = 1;
  EXPECT_EQ(print(derive(t, how, 2)), "C");
  how.ruleSet = 3;
  EXPECT_THROW(derive(t, how, 1), std::out_of_range);
  EXPECT_EQ(parse("axiom: A\nset: first\nA -> B\n").ruleSets.size(), 1u);
  EXPECT_TRUE(isModuleText("  # x\n  axiom : F\n"));
  EXPECT_FALSE(isModuleText("F\nF=FF\n"));
}

TEST(Modules, BranchFromAModule) {
  const std::string text = "axiom: A[A[A]A]A\nA -> AB\n";
  Derive how;
  how.from = 3;  // the inner A, up to the "]" that closes its branch
  EXPECT_EQ(derived(text, 2, how), "A[A[ABB]ABB]A");
  EXPECT_EQ(streamed(text, 2, how), "A[A[ABB]ABB]A");
  // A successor that closes a bracket does not cut short what the branch
  // grew into: the next step still rewrites all of it, streamed or not.
  EXPECT_EQ(derived("axiom: AB\nA -> ]A\n", 2), "]]AB");
  EXPECT_EQ(streamed("axiom: AB\nA -> ]A\n", 2), "]]AB");
}

// Texts whose streamed and in-memory words must agree, for several seeds.
TEST(Modules, StreamedAndInMemoryAgree) {
  const char* const texts[] = {
      "axiom: F(1)\nF(x) -> F(x/3)[+F(x/3)]F(x/3)[-F(x/3)]F(x/3)\n",
      "axiom: X\nX -> F[+X]X : 1\nX -> F[-X]X : 2\nX -> FX : 0.5\nF -> FF\n",
      ("axiom: A(0)\nA(n) : n < 3 -> A(n+1)[B(n)]A(n+2)\n"
       "A(n) : n >= 3 -> C : 3\nA(n) -> D(n)\nB(n) -> B(n*2)\n"),
      "axiom: S\nS -> \n",
  };
  for (const char* text : texts) {
    for (const std::uint64_t seed : {1u, 2u, 977u}) {
      Derive how;
      how.seed = seed;
      for (std::uint64_t n = 0; n <= 5; ++n) {
        EXPECT_EQ(streamed(text, n, how), derived(text, n, how))
            << text << " seed " << seed << " steps " << n;
      }
    }
  }
}

// Fixed for good: a seed in a paper must keep its plant. The words were
// also worked out apart from the library, from the formula in Derivation.h.
TEST(Modules, SeededWordsStayTheSame) {
  const std::string text =
      "axiom: X\nX -> F[+X]X : 1\nX -> F[-X]X : 1\nX -> FX : 1\n";
  struct Case {
    std::uint64_t seed;
    const char* word;
  };
  const Case cases[] = {
      {1, "F[-F[+F[-F[+X]X]FX]F[-FX]F[+X]X]F[-F[-F[-X]X]F[-X]X]F[-FX]F[+X]X"},
      {2, "FF[+F[+F[+X]X]F[-X]X]F[+F[+X]X]F[+X]X"},
      {12345, "F[+F[-F[+F[+X]X]F[-X]X]F[+FX]F[+X]X]FF[+FX]F[-X]X"},
  };
  for (const Case& c : cases) {
    Derive how;
    how.seed = c.seed;
    EXPECT_EQ(derived(text, 4, how), c.word) << c.seed;
  }
  // The documented formula, worked out apart from the library.
  EXPECT_EQ(draw(1, 1, childOrigin(kRootOrigin, 0)), 10257114587443610966uLL);
}

TEST(Modules, WeightsChooseInProportion) {
  // Many modules, each its own draw: the 1:3 split shows in the counts.
  const std::string text =
      "axiom: " + std::string(40000, 'A') + "\nA -> B : 1\nA -> C : 3\n";
  Derive how;
  how.seed = 7;
  const std::string word = derived(text, 1, how);
  const auto bs =
      static_cast<double>(std::count(word.begin(), word.end(), 'B'));
  EXPECT_NEAR(bs / 40000.0, 0.25, 0.01);
  // A production without a weight weighs 1; a zero weight is never taken.
  EXPECT_EQ(derived("axiom: AAAA\nA -> B : 0\nA -> C\n", 1), "CCCC");
  EXPECT_EQ(derived("axiom: AAAA\nA -> B : 0\n", 1), "AAAA");
}

// A choice depends on the path a module came by, not its place: pruning a
// branch between two steps leaves the other branches' words as they were.
TEST(Modules, PruningLeavesOtherChoices) {
  const ModuleText t = parse(
      "axiom: A\nA -> [B][B]B\nB -> BC : 1\nB -> BD : 1\nC -> CC : 1\n"
      "C -> E : 1\n");
  Derive how;
  how.seed = 99;
  const Word one = rewrite(t, t.axiom, how, 1);
  Word pruned;
  pruned.append(one, 3, one.size());  // without the first branch
  const std::string whole = print(rewrite(t, rewrite(t, one, how, 2), how, 3));
  const std::string rest =
      print(rewrite(t, rewrite(t, pruned, how, 2), how, 3));
  ASSERT_GT(whole.size(), rest.size());
  EXPECT_EQ(whole.substr(whole.size() - rest.size()), rest);
}

TEST(Modules, CountsModulesWithoutBuildingTheWord) {
  const std::string text = "axiom: A(1)B\nA(x) -> A(x)[B]\nB -> BB\nA -> Q\n";
  const ModuleText t = parse(text);
  for (std::uint64_t n = 0; n <= 8; ++n) {
    EXPECT_EQ(moduleCount(t, t.axiom, {}, n), derive(t, {}, n).size()) << n;
  }
  // Many steps, through matrix powers: each step adds "[B]".
  bool saturated = true;
  EXPECT_EQ(moduleCount(parse("axiom: A\nA -> A[B]\n"), parse("axiom: A").axiom,
                        {}, 1000000, &saturated),
            3000001u);
  EXPECT_FALSE(saturated);
  const ModuleText doubling = parse("axiom: A\nA -> AA\n");
  EXPECT_EQ(moduleCount(doubling, doubling.axiom, {}, 63),
            std::uint64_t{1} << 63);
  moduleCount(doubling, doubling.axiom, {}, 1000, &saturated);
  EXPECT_TRUE(saturated);
  for (const char* exact :
       {"axiom: A\nA > A -> B\n", "axiom: A(1)\nA(x) : x > 0 -> B\n",
        "axiom: A\nA -> B : 2\n"}) {
    const ModuleText e = parse(exact);
    EXPECT_FALSE(moduleCount(e, e.axiom, {}, 2).has_value()) << exact;
  }
}

TEST(Modules, ContextTextsRefuseToStreamAndKeepTheBudget) {
  const ModuleText t = parse("axiom: A\nA < A -> AA\nA -> AA\n");
  Collect sink;
  EXPECT_THROW(stream(t, t.axiom, {}, 1, sink), std::invalid_argument);
  EXPECT_FALSE(streamable(t, 0));
  Derive how;
  how.budget = 1000;
  try {
    derive(t, how, 20);
    ADD_FAILURE() << "no error";
  } catch (const DerivationError& e) {
    EXPECT_EQ(std::string(e.what()),
              "step 10: the word passes the budget of 1000 modules in memory");
  }
  // The budget holds for the whole word when only a branch is rewritten:
  // the modules after it count too.
  const ModuleText tail = parse("axiom: [A]AAAA\nA -> AA\n");
  Derive branch;
  branch.from = 1;
  branch.budget = 8;
  EXPECT_EQ(rewrite(tail, tail.axiom, branch, 1).size(), 8U);
  branch.budget = 7;
  EXPECT_THROW(rewrite(tail, tail.axiom, branch, 1), DerivationError);
}

TEST(Modules, RuleSetsCostWhatTheirTextCosts) {
  std::string text = "axiom: F\nF -> FF\n";
  for (int i = 0; i < 200000; ++i) text += "set:\n";
  const ModuleText t = parse(text);
  ASSERT_EQ(t.ruleSets.size(), 200001U);
  std::size_t bytes = t.ruleSets.capacity() * sizeof(RuleSet);
  for (const RuleSet& set : t.ruleSets) {
    bytes += set.productions.capacity() * sizeof(Production) +
             set.bySymbol.heapBytes();
  }
  // About 90 bytes a set today; a table of 256 lists a set was 6 KB.
  EXPECT_LT(bytes, 32 * text.size());
  EXPECT_EQ(derived(text, 2), "FFFF");
}

TEST(Modules, TheIndexBySymbolListsEachSymbolsProductionsInTextOrder) {
  // Symbols over the whole byte range, the highest (0xff) among them, and
  // symbols between them with none, against lists made by hand.
  std::string text = "axiom: A\n";
  std::vector<std::vector<std::uint32_t>> expected(256);
  const std::string symbols =
      "A\x7f"
      "B\x80\xff"
      "A\x3f\x40"
      "B\xc0\xbf"
      "A";
  for (std::uint32_t i = 0; i < symbols.size(); ++i) {
    text += std::string(1, symbols[i]) + " -> A\n";
    expected[static_cast<unsigned char>(symbols[i])].push_back(i);
  }
  const ModuleText t = parse(text);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(t.ruleSets[0].bySymbol[static_cast<unsigned char>(c)],
              expected[static_cast<std::size_t>(c)])
        << c;
  }
}

TEST(Modules, ReadingAndWritingBackAgreeOnTheAxiomLine) {
  const std::string_view texts[] = {
      "angle: 30\n\raxiom: A(1)\np1: A(x) -> A(x+1)B\n",
      "axiom: A(1)\r\nA(x) -> A(x+1)B\r\n",
      "\r\n\r\naxiom: A(1)\r\n\r\nA(x) -> A(x+1)B",
      "\taxiom\t:\tA(1)\n\tA(x) -> A(x+1)B\n",
      "axiom\r: A(1)\nA(x) -> A(x+1)B\n",
      "  \r axiom :A(1)\n\n\nA(x) -> A(x+1)B\n\n",
      "A(x) -> A(x+1)B\n\r\raxiom: A(1)",
      "# axiom: B\naxiom: A(1) # axiom: B\nA(x) -> A(x+1)B\n",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    ASSERT_TRUE(isModuleText(text));
    const ModuleText t = parse(text);
    EXPECT_EQ(print(t.axiom), "A(1)");
    // The word derived, written back, is the axiom the text opens with.
    const Word word = derive(t, {}, 3);
    Collect out;
    writeWithAxiom(
        text, [&word](TextSink& to) { print(word, 0, word.size(), to); }, out);
    EXPECT_EQ(print(parse(out.text).axiom), "A(4)BBB") << out.text;
    EXPECT_EQ(derived(out.text, 1), "A(5)BBBB");
  }
  // Not axiom lines, for any of the three.
  for (const std::string_view line :
       {"# axiom: F", "axioms: F", "\faxiom: F", "axiom F", "x axiom: F"}) {
    EXPECT_FALSE(isAxiomLine(line)) << line;
    EXPECT_FALSE(isModuleText(std::string(line) + "\nF -> FF\n")) << line;
    Collect out;
    writeWithAxiom(
        line, [](TextSink& to) { to.write("G"); }, out);
    EXPECT_EQ(out.text, std::string(line) + "\n");
  }
}

TEST(Modules, MessagesShowWholeCharactersAndSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"angle: 25.7\xC2\xB1\naxiom: F\n", "line 1: an unexpected '\xC2\xB1'"},
      {"axiom: F(1\xE2\x88\xA7"
       "2)\n",
       "line 1: an unexpected '\xE2\x88\xA7'"},
      {"axiom: F\xE2\x88\xA7"
       "F\n",
       "line 1: '\xE2\x88\xA7' where a module was expected"},
      {"axiom: F(\xF0\x9F\x8C\xB1)\n",
       "line 1: an unexpected '\xF0\x9F\x8C\xB1'"},
      {"angle: 25.7\xC2\naxiom: F\n", "line 1: an unexpected '\\xC2'"},
      {"angle: 1\xFF\naxiom: F\n", "line 1: an unexpected '\\xFF'"},
      {"angle: 1\xE2\x86\naxiom: F\n", "line 1: an unexpected '\\xE2'"},
      {"angle: 1\xC0\xAF\naxiom: F\n", "line 1: an unexpected '\\xC0'"},
      {"axiom: F\np12: F FF\n", "line 2: a production without its arrow '->'"},
      {"axiom: F\nF -> FF : -1\n", "line 2: a negative weight: '-1'"},
      {"axiom: F\nF -> FF : -0.5\n", "line 2: a negative weight: '-0.5'"},
      {"F -> FF\naxiom: F\n\xCF\x89: F\n", "line 3: a second axiom"},
  };
  expectRefused(cases);
}

TEST(Modules, ADefineBelowTheLineUsingItReadsAsOneAbove) {
  const std::string rules =
      "axiom: A(n)\n"
      "A(x) : x < top -> A(x + d)B(half)\n";
  const std::string defines =
      "#define n 1\n#define top 6\ndefine: d = 2\n#define half top / 2\n";
  const std::string above = defines + rules;
  const std::string below = rules + defines;
  EXPECT_EQ(print(parse(below).axiom), "A(1)");
  EXPECT_EQ(derived(below, 4), derived(above, 4));
  EXPECT_EQ(derived(below, 4), "A(7)B(3)B(3)B(3)");
}

// The context matcher as it was, walking the word for every module: the
// reference the tables that now find each context must agree with.
class WalkingMatcher {
 public:
  WalkingMatcher(const ModuleText& text, const std::string& symbols)
      : text_(text), symbols_(symbols), partner_(symbols.size(), kNone) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      if (symbols[i] == '[') {
        open.push_back(i);
      } else if (symbols[i] == ']' && !open.empty()) {
        partner_[i] = open.back();
        partner_[open.back()] = i;
        open.pop_back();
      }
    }
  }

  bool left(const Production& p, std::size_t i) const {
    std::size_t j = i;
    for (std::size_t k = p.left.size(); k-- > 0;) {
      for (;;) {
        if (j == 0) return false;
        --j;
        const char c = symbols_[j];
        if (c == ']') {
          if (partner_[j] == kNone) return false;
          j = partner_[j];
          continue;
        }
        if (c == '[' || text_.ignored(c)) continue;
        break;
      }
      if (symbols_[j] != p.left[k].symbol) return false;
    }
    return true;
  }

  bool right(const Production& p, std::size_t i) const {
    const std::size_t n = symbols_.size();
    std::size_t j = i + 1;
    for (const Pattern& q : p.right) {
      if (q.symbol == '[') {
        while (j < n && symbols_[j] != '[' && symbols_[j] != ']' &&
               text_.ignored(symbols_[j])) {
          ++j;
        }
        if (j >= n || symbols_[j] != '[') return false;
        ++j;
        continue;
      }
      if (q.symbol == ']') {
        for (int depth = 0;; ++j) {
          if (j >= n) return false;
          const char c = symbols_[j];
          if (c == '[') {
            ++depth;
          } else if (c == ']' && depth-- == 0) {
            break;
          }
        }
        ++j;
        continue;
      }
      for (;;) {
        if (j >= n) return false;
        const char c = symbols_[j];
        if (c == '[') {
          if (partner_[j] == kNone) return false;
          j = partner_[j] + 1;
          continue;
        }
        if (c == ']') return false;
        if (text_.ignored(c)) {
          ++j;
          continue;
        }
        break;
      }
      if (symbols_[j] != q.symbol) return false;
      ++j;
    }
    return true;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const ModuleText& text_;
  const std::string& symbols_;
  std::vector<std::size_t> partner_;
};

// One step of a text without parameters, by the walking matcher: the
// modules [0, end) are rewritten and `end` follows what they grew into.
std::string walkedStep(const ModuleText& t, const std::string& word,
                       std::size_t& end) {
  const RuleSet& set = t.ruleSets[0];
  const WalkingMatcher match(t, word);
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const Production* chosen = nullptr;
    for (const std::uint32_t c :
         set.bySymbol[static_cast<unsigned char>(word[i])]) {
      const Production& p = set.productions[c];
      if (match.left(p, i) && match.right(p, i)) {
        chosen = &p;
        break;
      }
    }
    if (chosen == nullptr) {
      out.push_back(word[i]);
    } else {
      for (const Product& q : chosen->successor) out.push_back(q.symbol);
    }
  }
  const std::size_t grown = out.size();
  out.append(word, end, std::string::npos);
  end = grown;
  return out;
}

// Texts drawn at random over a few symbols, brackets (balanced or not) and
// ignored ones, with contexts of several modules on either side, "[" and
// "]" among them: the words must be the walking matcher's, step by step.
TEST(Modules, ContextTablesAgreeWithWalking) {
  std::uint64_t state = 12345;
  const auto next = [&state](std::size_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % below);
  };
  const auto pick = [&](const std::string& from, std::size_t most) {
    std::string s;
    for (std::size_t n = next(most + 1); n > 0; --n) {
      s.push_back(from[next(from.size())]);
    }
    return s;
  };
  const char* const ignores[] = {"", "#ignore: X\n", "#ignore: X+\n",
                                 "#ignore: +[\n"};
  std::size_t matched = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = ignores[next(4)];
    std::string axiom = pick("ABX+[]", 12);
    if (axiom.empty()) axiom = "A";
    text += "axiom: " + axiom + "\n";
    for (std::size_t n = 1 + next(3); n > 0; --n) {
      const std::string left = pick("ABX+", 2);
      const std::string right = pick("ABX+[]", 3);
      text += (left.empty() ? "" : left + " < ") +
              std::string(1, "ABX+"[next(4)]) +
              (right.empty() ? "" : " > " + right) + " -> " +
              pick("ABX+[]", 4) + "\n";
    }
    if (next(2) == 0) text += "A -> AB\n";
    const ModuleText t = parse(text);
    std::string word = axiom;
    std::size_t end = branchEnd(t.axiom, 0);
    for (std::uint64_t steps = 1; steps <= 4; ++steps) {
      const std::string before = word;
      word = walkedStep(t, word, end);
      matched += word != before;
      ASSERT_EQ(derived(text, steps), word) << text << steps << " steps";
    }
  }
  EXPECT_GT(matched, 300U);  // the contexts did rewrite, not only stay
}

// Texts whose words settle: a fixed point (an origin changing each step
// under a context too), cycles of symbols and of parameters after a few
// steps that lead in. Enormous counts answer at once with the word a plain
// loop gives at a small count of the same residue.
TEST(Modules, SettledWordsEndTheSteps) {
  const struct {
    const char* text;
    std::uint64_t steps;
    const char* word;
  } cases[] = {
      {"axiom: A\np1: A -> A\n", 1000000000, "A"},
      {"axiom: A\nA -> B\nB -> A\n", 10000000, "A"},
      {"axiom: A\nA -> B\nB -> A\n", 10000001, "B"},
      {"axiom: B X\np1: B < X -> X\n", 2147483647, "BX"},
      {"#ignore: +\naxiom: C+D\nC -> A\nA < D -> E\nE -> F\nF -> D\n",
       1000000000000, "A+D"},
      {"axiom: S\nS -> A(0)[B]\nA(x) : x < 2 -> A(x+1)\nA(x) -> A(0)\n"
       "B -> C\nC -> B\n",
       1000000000001, "A(1)[B]"},
      // 0 and -0 are told apart.
      {"axiom: A(0)\nA(x) -> A(-x)\n", 1000001, "A(-0)"},
      {"axiom: BA(0)\nB < A(x) -> A(-x)\n", 1000000, "BA(0)"},
  };
  for (const auto& c : cases) {
    const ModuleText t = parse(c.text);
    EXPECT_EQ(print(derive(t, {}, c.steps)), c.word) << c.text;
    if (streamable(t, 0)) {
      Collect sink;
      stream(t, beginStream(t, {}, c.steps), {}, sink);
      EXPECT_EQ(sink.text, c.word) << c.text;
    }
    // Few steps: as many rewrites one by one.
    Word word = t.axiom;
    for (std::uint64_t k = 1; k <= 12; ++k) {
      word = rewrite(t, word, {}, k);
      EXPECT_EQ(print(derive(t, {}, k)), print(word)) << c.text << k;
    }
  }
}

// A weighted rule set whose word stays as it was for one step may change
// at the next: the seeded word of every step, not a fixed point.
TEST(Modules, WeightedWordsThatStayGoOnStepping) {
  const ModuleText t = parse("axiom: A\nA -> A : 1\nA -> B : 1\n");
  std::size_t kept = 0, changed = 0;
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    Derive how;
    how.seed = seed;
    const Word one = rewrite(t, t.axiom, how, 1);
    if (print(one) != "A") continue;
    const std::string two = print(rewrite(t, one, how, 2));
    ++kept;
    changed += two == "B";
    EXPECT_EQ(print(derive(t, how, 2)), two) << seed;
    Collect sink;
    stream(t, beginStream(t, how, 2), how, sink);
    EXPECT_EQ(sink.text, two) << seed;
  }
  // Seeds that kept A at the first step, some of them taking B at the next.
  EXPECT_GT(kept, 20U);
  EXPECT_GT(changed, 5U);
}

// The streamed word begun in memory and carried on by streaming, for words
// that pass the size kept in memory, from a branch and through "]" that a
// successor writes, against the word streamed from the axiom.
TEST(Modules, StreamingFromABegunWordAgrees) {
  const char* const texts[] = {
      "axiom: F\nF -> F[+F]F[-F]FF\n",
      "axiom: A(0)B\nA(x) -> A(x+1)[C(x)]A(x*2)]\nC(x) -> C(x)D\n",
      "axiom: [X]X\nX -> F[+X]F[-X]+X\nF -> FF\n",
  };
  for (const char* text : texts) {
    const ModuleText t = parse(text);
    for (const std::size_t from : {0u, 1u}) {
      Derive how;
      how.from = from;
      for (std::uint64_t n = 0; n <= 6; ++n) {
        Collect whole;
        stream(t, t.axiom, how, n, whole);
        Collect begun;
        stream(t, beginStream(t, how, n), how, begun);
        EXPECT_EQ(begun.text, whole.text) << text << from << " " << n;
        EXPECT_EQ(begun.text, print(derive(t, how, n))) << text << n;
      }
    }
  }
  // A word too large to begin in memory, each of its modules running round
  // a cycle of three once it has grown: streamed, each module's turns are
  // skipped.
  const ModuleText grown = parse(
      "axiom: A(0)\nA(n) : n < 16 -> A(n+1)A(n+1)\nA(n) -> B\n"
      "B -> C(1)\nC(x) -> D(x,x)\nD(x,y) -> B\n");
  for (const std::uint64_t n : {20u, 1000000001u, 1000000002u}) {
    Collect sink;
    stream(grown, beginStream(grown, {}, n), {}, sink);
    EXPECT_EQ(sink.text, print(derive(grown, {}, n))) << n;
    // B at step 17, C(1) at 18, D(1,1) at 19, B again at 20.
    EXPECT_EQ(sink.text.substr(0, 8), n % 3 == 2   ? "BBBBBBBB"
                                      : n % 3 == 0 ? "C(1)C(1)"
                                                   : "D(1,1)D(")
        << n;
  }
  // A million steps of one module, streamed: each a frame of its own
  // before, now the one frame rewritten in place.
  const ModuleText counter = parse("axiom: A(0)\nA(x) -> A(x+1) : 1\n");
  Collect sink;
  stream(counter, counter.axiom, {}, 1000000, sink);
  EXPECT_EQ(sink.text, "A(1e+06)");
}

TEST(Modules, WeightsPastTheLargestDoubleDrawInProportion) {
  const std::string text = "axiom: " + std::string(4000, 'A') +
                           "\np1: A -> B : 1e308\np2: A -> C : 1e308\n"
                           "A -> D : 0\n";
  for (const std::uint64_t seed : {1u, 5u}) {
    Derive how;
    how.seed = seed;
    const std::string word = derived(text, 1, how);
    const auto bs = std::count(word.begin(), word.end(), 'B');
    EXPECT_GT(bs, 1800) << seed;
    EXPECT_LT(bs, 2200) << seed;
    EXPECT_EQ(bs + std::count(word.begin(), word.end(), 'C'), 4000);
  }
}

// The count after many steps: the counts stepped one by one (a plain loop
// here) or, for steps past any loop, the closed form of the text.
TEST(Modules, CountsManyStepsExactly) {
  const auto stepped = [](const ModuleText& t, std::uint64_t steps) {
    std::map<std::pair<char, std::size_t>, std::uint64_t> counts;
    for (std::size_t i = 0; i < t.axiom.size(); ++i) {
      ++counts[{t.axiom.symbols[i], t.axiom.parameterCount(i)}];
    }
    const RuleSet& set = t.ruleSets[0];
    const std::uint64_t most = ~std::uint64_t{0};
    for (std::uint64_t s = 0; s < steps; ++s) {
      std::map<std::pair<char, std::size_t>, std::uint64_t> next;
      for (const auto& entry : counts) {
        // Named, not bound: a lambda may not capture a structured binding
        // before C++20, and the browser build's compiler holds to that.
        const std::pair<char, std::size_t>& kind = entry.first;
        const std::uint64_t count = entry.second;
        const Production* p = nullptr;
        for (const std::uint32_t c :
             set.bySymbol[static_cast<unsigned char>(kind.first)]) {
          if (set.productions[c].predecessor.arity == kind.second) {
            p = &set.productions[c];
            break;
          }
        }
        const auto put = [&](std::pair<char, std::size_t> to) {
          std::uint64_t& n = next[to];
          n = n > most - count ? most : n + count;
        };
        if (p == nullptr) {
          put(kind);
        } else {
          for (const Product& q : p->successor) {
            put({q.symbol, q.parameters.size()});
          }
        }
      }
      counts = std::move(next);
    }
    std::uint64_t total = 0;
    for (const auto& [kind, count] : counts) {
      total = total > most - count ? most : total + count;
    }
    return total;
  };
  const char* const texts[] = {
      "axiom: A\nA -> B\nB -> C\nC -> AD\n",            // a cycle feeding D
      "axiom: A\nA -> AB\nB -> BC\n",                   // squares
      "axiom: AX\nA -> B\nB -> A\nX -> XY\nY -> YY\n",  // doubling later
      "axiom: A[B]\nA -> AA\nB -> C\nC -> B\n",         // saturates
      "axiom: A\nA -> B(1)\nB(x) -> C\nC -> A[\n",
  };
  for (const char* text : texts) {
    const ModuleText t = parse(text);
    for (const std::uint64_t steps :
         {0u, 1u, 5u, 40u, 63u, 64u, 65u, 66u, 100u, 1000u, 4097u, 30001u}) {
      bool saturated = false;
      const std::uint64_t expected = stepped(t, steps);
      EXPECT_EQ(moduleCount(t, t.axiom, {}, steps, &saturated), expected)
          << text << steps;
      EXPECT_EQ(saturated, expected == ~std::uint64_t{0}) << text << steps;
    }
  }
  // Two rings of 150 kinds (symbol and parameter count), the first feeding
  // the second once a turn: one module more each 150 steps, through matrix
  // powers past any loop.
  std::string ring = "axiom: A\n";
  const auto kind = [](std::size_t k, bool names) {
    std::string s(1, static_cast<char>('A' + k / 20));
    if (k % 20 == 0) return s;
    s += "(";
    for (std::size_t i = 0; i < k % 20; ++i) {
      s += (i > 0 ? "," : "") + (names ? "x" + std::to_string(i) : "0");
    }
    return s + ")";
  };
  for (std::size_t k = 0; k < 300; ++k) {
    const std::size_t first = k < 150 ? 0 : 150;
    ring += kind(k, true) + " -> " +
            kind(first + (k + 1 - first) % 150, false) +
            (k == 149 ? kind(150, false) : "") + "\n";
  }
  const ModuleText rings = parse(ring);
  for (const std::uint64_t steps :
       {std::uint64_t{1000}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    EXPECT_EQ(moduleCount(rings, rings.axiom, {}, steps), 1 + steps / 150)
        << steps;
  }
}

TEST(Modules, TheByteBudgetCountsParameters) {
  // A(x0,...,x99) -> A(x0,...,x99)A(x0,...,x99), and a context that keeps
  // the word in memory.
  std::string many = "A(x0";
  for (int i = 1; i < 100; ++i) many += ",x" + std::to_string(i);
  many += ")";
  std::string axiom = "A(0";
  for (int i = 1; i < 100; ++i) axiom += ",0";
  axiom += ")";
  const ModuleText t = parse("axiom: " + axiom + "\nB < " + many + " -> B\n" +
                             many + " -> " + many + many + "\n");
  Derive how;
  how.byteBudget = 100000;
  try {
    derive(t, how, 20);
    ADD_FAILURE() << "no error";
  } catch (const DerivationError& e) {
    // 128 modules of 100 parameters hold 128 * (13 + 800) bytes.
    EXPECT_EQ(std::string(e.what()),
              "step 7: the word passes the budget of 100000 bytes in memory "
              "(its modules and their parameters)");
  }
  how.byteBudget = 64 * (kModuleBytes + 800);
  EXPECT_EQ(derive(t, how, 6).size(), 64U);
}

// The kinds that the module count moves through: by symbol and parameter
// count, met in order, the branch's own counted apart from what is around.
TEST(Modules, KindsOfTheCount) {
  const ModuleText t =
      parse("axiom: X[A(1)A]Y\nA(x) -> A(x+1)B\nA -> \nB -> B\n");
  Derive how;
  how.from = 2;
  const auto kinds = kindCounts(t, t.axiom, how, 9);
  ASSERT_TRUE(kinds.has_value());
  // The branch A(1) A: kinds A with one parameter, A with none, then B.
  const std::vector<std::vector<std::size_t>> successors = {{0, 2}, {}, {2}};
  EXPECT_EQ(kinds->successors, successors);
  EXPECT_EQ(kinds->start, (std::vector<std::uint64_t>{1, 1, 0}));
  EXPECT_EQ(kinds->around, 4U);
  EXPECT_EQ(kinds->steps, 9U);
  EXPECT_EQ(moduleCount(*kinds), derive(t, how, 9).size());
  EXPECT_FALSE(kindCounts(parse("axiom: A\nA < A -> B\n"),
                          parse("axiom: A").axiom, {}, 1)
                   .has_value());
}

// What a derivation in memory tells of its steps, for a progress line: each
// step taken, with the word's size after it; none after a fixed point.
TEST(Modules, DerivationsTellTheirSteps) {
  std::vector<std::pair<std::uint64_t, std::size_t>> heard;
  Derive how;
  how.onStep = [&](std::uint64_t done, std::size_t modules) {
    heard.emplace_back(done, modules);
  };
  const ModuleText growing = parse("axiom: A\nA < A -> AA\nA -> AA\n");
  EXPECT_EQ(derive(growing, how, 3).size(), 8U);
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, std::size_t>>{
                       {1, 2}, {2, 4}, {3, 8}}));
  heard.clear();
  const ModuleText still = parse("axiom: BX\nB < X -> X\n");
  EXPECT_EQ(derive(still, how, 1000000).size(), 2U);
  EXPECT_EQ(heard,
            (std::vector<std::pair<std::uint64_t, std::size_t>>{{1, 2}}));
}

}  // namespace

// A text typed as the book prints it and the same text typed in ASCII: the
// settings read and the words derived are the same, form by form, and with
// the forms mixed in one text.
TEST(Modules, TheBooksTypographyReadsAsItsAsciiTyping) {
  struct Case {
    const char* form;
    const char* book;
    const char* ascii;
    const char* word;  // after the text's steps, or 3
  };
  const Case cases[] = {
      {"header",
       "n=2, \xCE\xB4=25.7\xC2\xB0\n\xCF\x89: F\np: F \xE2\x86\x92 F[+F]F\n",
       "steps: 2\nangle: 25.7\naxiom: F\np1: F -> F[+F]F\n",
       "F[+F]F[+F[+F]F]F[+F]F"},
      {"steps alone", "n = 1\naxiom: F\nF -> FF\n",
       "steps: 1\naxiom: F\nF -> FF\n", "FF"},
      {"angle alone", "\xCE\xB4 = 60\xC2\xB0\naxiom: F\n",
       "angle: 60\naxiom: F\n", "F"},
      {"axiom key", "\xCF\x89 : A\nA -> AB\n", "axiom: A\nA -> AB\n", "ABBB"},
      {"arrow and minus",
       "axiom: F\nF \xE2\x86\x92 F\xE2\x88\x92"
       "F\n",
       "axiom: F\nF -> F-F\n", "F-F-F-F-F-F-F-F"},
      {"minus in expressions and #ignore",
       "#ignore: +\xE2\x88\x92\naxiom: A(1)\nA(x) -> "
       "A(\xE2\x88\x92x)\xE2\x88\x92(x)\n",
       "#ignore: +-\naxiom: A(1)\nA(x) -> A(-x)-(x)\n", "A(-1)-(1)-(-1)-(1)"},
      {"comparisons",
       "axiom: A(0)\nA(t) : t \xE2\x89\xA4 1 -> A(t+1)B\n"
       "A(t) : t \xE2\x89\xA5 2 && t \xE2\x89\xA0 3 -> A(t+1)C\n",
       "axiom: A(0)\nA(t) : t <= 1 -> A(t+1)B\n"
       "A(t) : t >= 2 && t != 3 -> A(t+1)C\n",
       "A(3)CBB"},
      {"times",
       "axiom: A(1)\nA(x) -> A(x\xE2\x88\x97"
       "2)B(x\xC3\x97"
       "3)\n",
       "axiom: A(1)\nA(x) -> A(x*2)B(x*3)\n", "A(8)B(12)B(6)B(3)"},
      {"degrees",
       "angle: 25.7\xC2\xB0\naxiom: +(45\xC2\xB0)+(a)\n#define a 30\xC2\xB0\n",
       "angle: 25.7\naxiom: +(45)+(a)\n#define a 30\n", "+(45)+(30)"},
      {"empty successor", "axiom: ABA\nA -> \xCE\xB5\n", "axiom: ABA\nA ->\n",
       "B"},
      {"label p", "axiom: A\np : A -> AB\n", "axiom: A\np1: A -> AB\n", "ABBB"},
      {"whole contexts",
       "axiom: A+B-C\n* < + > * -> -\n* < - -> +\nB > * -> BB\n",
       "axiom: A+B-C\n+ -> -\n- -> +\nB -> BB\n", "A-BBBBBBBB+C"},
      {"a whole context with parameters",
       "axiom: A(1)\n* < A(x) > * -> A(x+1)\n", "axiom: A(1)\nA(x) -> A(x+1)\n",
       "A(4)"},
      {"a condition that holds", "axiom: A(1)\nA(x) : * -> A(x+1)\n",
       "axiom: A(1)\nA(x) -> A(x+1)\n", "A(4)"},
      {"= compares", "axiom: A(2)\nA(t) : t=0 -> B\nA(t) : t>0 -> A(t-1)\n",
       "axiom: A(2)\nA(t) : t==0 -> B\nA(t) : t>0 -> A(t-1)\n", "B"},
      {"comments",
       "axiom: F /* the seed */\nF -> F/*grow*/F # twice /* here\n/* a note "
       "*/\n",
       "axiom: F\nF -> F F\n", "FFFFFFFF"},
      {"weight over the arrow",
       "seed: 3\naxiom: F\nF \xE2\x88\x92(.33)\xE2\x86\x92 F[+F]F\n"
       "F -(0.67)-> F[-F]F\n",
       "seed: 3\naxiom: F\nF -> F[+F]F : .33\nF -> F[-F]F : 0.67\n", nullptr},
      {"a predecessor minus is no weight", "axiom: -(2)\n-(x) -> -(x*2)\n",
       "axiom: -(2)\n-(x) -> -(x*2)\n", "-(16)"},
      {"mixed", "n=2\n\xCF\x89: F\np1: F \xE2\x86\x92 F+F\n+ -> \xE2\x88\x92\n",
       "steps: 2\naxiom: F\np1: F -> F+F\n+ -> -\n", "F+F-F+F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_TRUE(isModuleText(c.book));
    const ModuleText book = parse(c.book);
    const ModuleText ascii = parse(c.ascii);
    EXPECT_EQ(book.steps, ascii.steps);
    EXPECT_EQ(book.angle, ascii.angle);
    EXPECT_EQ(book.ignore, ascii.ignore);
    const std::uint64_t steps = ascii.steps.value_or(3);
    Derive how;
    how.seed = ascii.seed;
    const std::string word = print(derive(ascii, how, steps));
    EXPECT_EQ(print(derive(book, how, steps)), word);
    if (c.word != nullptr) {
      EXPECT_EQ(word, c.word);
    }
  }
}

// The book's context-sensitive plant of signals, typed as printed, with its
// wildcards "* < + > *": the word of its ASCII typing (the examples' own
// text). A "*" read as a context symbol would never turn a single turn.
TEST(Modules, TheBooksSignalPlantTypedAsPrintedGrowsAsItsAsciiTyping) {
  const std::string book =
      "#ignore: +\xE2\x88\x92"
      "F\n"
      "n=30, \xCE\xB4=22.5\xC2\xB0\n"
      "\xCF\x89 : F1F1F1\n"
      "p1 : 0 < 0 > 0 \xE2\x86\x92 0\n"
      "p2 : 0 < 0 > 1 \xE2\x86\x92 1[+F1F1]\n"
      "p3 : 0 < 1 > 0 \xE2\x86\x92 1\n"
      "p4 : 0 < 1 > 1 \xE2\x86\x92 1\n"
      "p5 : 1 < 0 > 0 \xE2\x86\x92 0\n"
      "p6 : 1 < 0 > 1 \xE2\x86\x92 1F1\n"
      "p7 : 1 < 1 > 0 \xE2\x86\x92 0\n"
      "p8 : 1 < 1 > 1 \xE2\x86\x92 0\n"
      "p9 : * < + > * \xE2\x86\x92 \xE2\x88\x92\n"
      "p10 : * < \xE2\x88\x92 > * \xE2\x86\x92 +\n";
  const std::string ascii =
      "#ignore: +-F\nangle: 22.5\naxiom: F1F1F1\n"
      "0 < 0 > 0 -> 0\n0 < 0 > 1 -> 1[+F1F1]\n0 < 1 > 0 -> 1\n"
      "0 < 1 > 1 -> 1\n1 < 0 > 0 -> 0\n1 < 0 > 1 -> 1F1\n1 < 1 > 0 -> 0\n"
      "1 < 1 > 1 -> 0\n+ -> -\n- -> +\n";
  const ModuleText t = parse(book);
  EXPECT_EQ(t.steps, std::optional<std::uint64_t>(30));
  EXPECT_EQ(t.angle, 22.5);
  for (const std::uint64_t steps : {1U, 2U, 30U}) {
    EXPECT_EQ(derived(book, steps), derived(ascii, steps)) << steps;
  }
  // A wildcard matches a neighbour and no neighbour alike.
  EXPECT_EQ(derived("axiom: F+F\n* < + > * -> -\n", 1), "F-F");
  EXPECT_EQ(derived("axiom: +\n* < + > * -> -\n", 1), "-");
}

// What the book uses and this reader does not build is refused in one line
// naming the line, never read as plain symbols; so are the book's forms
// written wrongly.
TEST(Modules, TheBooksFormsNotBuiltAreRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"axiom: F\nF -> F?P(x,y)\n",
       "line 2: query modules (?P) are not supported"},
      {"axiom: ?E(1)F\n", "line 1: query modules (?E) are not supported"},
      {"axiom: F\nA < ?P(x,y) -> F\n",
       "line 2: query modules (?P) are not supported"},
      {"axiom: F\nhomomorphism:\nF -> G\n",
       "line 2: homomorphisms ('homomorphism:') are not supported"},
      {"axiom: F\ndecomposition :\n",
       "line 2: decompositions ('decomposition:') are not supported"},
      {"axiom: F\nF -> F[~L]\n", "line 2: surfaces (~L) are not supported"},
      {"axiom: ~(1)\n", "line 1: surfaces (~) are not supported"},
      {"axiom: F\nF -> F\xCE\xB4\n",
       "line 2: '\xCE\xB4' where a module was expected"},
      {"axiom: F\nF -> F /* never closed\n",
       "line 2: a comment '/*' without its '*/'"},
      {"axiom: F\nF -(.5)-> F : 0.5\n",
       "line 2: two weights, over the arrow and after the successor"},
      {"axiom: F\nF \xE2\x88\x92(\xE2\x88\x92"
       "1)\xE2\x86\x92 F\n",
       "line 2: a negative weight: '-1'"},
      {"n=x\naxiom: F\n", "line 1: steps that are not a whole number"},
      {"n=2, q=3\naxiom: F\n",
       "line 1: 'q=3' in a header line, which holds n=STEPS and "
       "\xCE\xB4=ANGLE"},
      {"axiom: F(1=1)\n", "line 1: an unexpected '='"},
      {"axiom: A(1)\nA(x) -> A(x=1)\n", "line 2: an unexpected '='"},
  };
  expectRefused(cases);
}

TEST(Modules, ASuccessorsUnpairedBracketsAreWarnedAtTheirFirstLine) {
  EXPECT_EQ(parse("axiom: F\nF -> F[+F]F[-F]F\nG -> [G][]\n").warnings,
            std::vector<std::string>{});
  EXPECT_EQ(parse("axiom: F\nG -> GG\nF -> F[+F\nG -> ]G[\nH -> H]\n").warnings,
            std::vector<std::string>{
                "line 3: a successor whose brackets do not pair, with a '[' "
                "without its ']' (and 2 more like it)"});
  EXPECT_EQ(parse("axiom: F\nF -> F]F[ : 1\n").warnings,
            std::vector<std::string>{
                "line 2: a successor whose brackets do not pair, with a ']' "
                "without its '['"});
  // Read as written all the same.
  EXPECT_EQ(derived("axiom: F\nF -> F[+F\n", 2), "F[+F[+F[+F");
}

// A text typed with the book's axiom key opens as one of this notation and
// is written back with the key it was typed with.
TEST(Modules, TheBooksAxiomKeyIsAnAxiomLineAndIsWrittenBack) {
  for (const std::string_view text :
       {"\xCF\x89: F\nF -> FF\n", "angle: 30\n  \xCF\x89 :F\nF -> FF\n"}) {
    SCOPED_TRACE(std::string(text));
    ASSERT_TRUE(isModuleText(text));
    const Word word = derive(parse(text), {}, 2);
    Collect out;
    writeWithAxiom(
        text, [&word](TextSink& to) { print(word, 0, word.size(), to); }, out);
    EXPECT_NE(out.text.find("\xCF\x89: FFFF\n"), std::string::npos) << out.text;
    EXPECT_EQ(print(parse(out.text).axiom), "FFFF");
  }
  // A book's key only where the line starts with it.
  EXPECT_FALSE(isAxiomLine("x \xCF\x89: F"));
  EXPECT_FALSE(isAxiomLine("\xCF\x89\xCF\x89: F"));
}

namespace {

std::uint64_t bitsOf(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

// The short forms of evaluate() (a number, a name, one operator between
// names and numbers) against the program run step by step, over random
// expressions and values that include -0, the infinities and NaN: the same
// bits every time.
TEST(Modules, ExpressionFormsAgreeWithTheProgram) {
  const char* const names[] = {"x", "y", "z"};
  const auto slots =
      [&](std::string_view name) -> std::optional<std::uint32_t> {
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (name == names[k]) return k;
    }
    return std::nullopt;
  };
  const auto constants = [](std::string_view name) -> std::optional<double> {
    if (name == "c") return 2.5;
    return std::nullopt;
  };
  const char* const binary[] = {"+",  "-", "*",  "/",  "%",  "^",  "<",
                                "<=", ">", ">=", "==", "!=", "&&", "||"};
  const char* const unary[] = {"-", "+", "!", "sin", "sqrt", "floor", "abs"};
  const char* const leaves[] = {"x", "y",   "z", "c",     "0",
                                "1", "0.5", "3", "1e308", "0.1"};
  std::uint64_t state = 42;
  const auto next = [&](std::size_t n) {
    state = mix(state + kGolden);
    return static_cast<std::size_t>(state % n);
  };
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    const std::size_t pick = next(depth <= 0 ? 1 : 4);
    if (pick == 0) return leaves[next(std::size(leaves))];
    if (pick == 1) {
      const std::string op = unary[next(std::size(unary))];
      const std::string inner = expression(depth - 1);
      return op + "(" + inner + ")";
    }
    return "(" + expression(depth - 1) + ")" + binary[next(std::size(binary))] +
           "(" + expression(depth - 1) + ")";
  };
  const double values[] = {0.0,      -0.0,      1.0,         -1.5,
                           3.0,      1e308,     -1e308,      5e-324,
                           HUGE_VAL, -HUGE_VAL, std::nan("")};
  std::size_t checked = 0;
  for (int k = 0; k < 4000; ++k) {
    // Most of them a single operator, as successors' parameters are.
    std::string text;
    if (k % 2 == 0) {
      text = std::string(leaves[next(std::size(leaves))]) +
             binary[next(std::size(binary))] + leaves[next(std::size(leaves))];
    } else {
      text = expression(static_cast<int>(next(4)));
    }
    const Expression e = Expression::compile(text, slots, constants);
    for (int v = 0; v < 8; ++v) {
      const double bindings[3] = {values[next(std::size(values))],
                                  values[next(std::size(values))],
                                  values[next(std::size(values))]};
      ASSERT_EQ(bitsOf(e.evaluate(bindings)), bitsOf(e.run(bindings)))
          << text << " with " << bindings[0] << ", " << bindings[1] << ", "
          << bindings[2];
      ++checked;
    }
  }
  EXPECT_EQ(checked, 32000U);
}

namespace {

// One rewrite worked out module by module from Derivation.h's formula,
// with every expression run step by step: the reference for the
// derivation's fast paths (texts without contexts).
Word referenceRewrite(const ModuleText& t, const Word& word, std::uint64_t seed,
                      std::uint64_t step) {
  const RuleSet& set = t.ruleSets[0];
  Word out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const double* params = word.parameters(i);
    std::vector<const Production*> applicable;
    for (const Production& p : set.productions) {
      if (p.predecessor.symbol == word.symbols[i] &&
          p.predecessor.arity == word.parameterCount(i) &&
          (!p.condition || p.condition->run(params) != 0.0)) {
        applicable.push_back(&p);
      }
    }
    const Production* chosen = nullptr;
    if (!set.weights) {
      if (!applicable.empty()) chosen = applicable[0];
    } else {
      double total = 0.0;
      for (const Production* p : applicable) total += p->weight.value_or(1.0);
      if (!applicable.empty() && total > 0.0) {
        const std::uint64_t u = draw(seed, step, word.origins[i]);
        const double target = static_cast<double>(u >> 11) * 0x1p-53 * total;
        double sum = 0.0;
        for (const Production* p : applicable) {
          const double w = p->weight.value_or(1.0);
          if (w > 0.0) chosen = p;
          sum += w;
          if (target < sum) {
            chosen = p;
            break;
          }
        }
      }
    }
    if (chosen == nullptr) {
      out.push(word.symbols[i], params, word.parameterCount(i),
               word.origins[i]);
      continue;
    }
    for (std::size_t j = 0; j < chosen->successor.size(); ++j) {
      const Product& product = chosen->successor[j];
      std::vector<double> values;
      for (const Expression& e : product.parameters) {
        values.push_back(e.run(params));
      }
      out.push(product.symbol, values.data(), values.size(),
               childOrigin(word.origins[i], j));
    }
  }
  return out;
}

}  // namespace

// The derivation against the reference above, step after step: a new word
// each step, and a word written into the room of an older one (which
// holds other modules when it is written), with weights, conditions, a
// symbol of two parameter counts, empty successors and runs of modules no
// production names.
TEST(Modules, RewritesAgreeWithTheFormula) {
  const char* const texts[] = {
      "axiom: A(1,10)\n"
      "A(l,w) -> !(w)F(l)[&(45)B(l*0.6,w*0.707)]/(137.5)A(l*0.9,w*0.707)\n"
      "B(l,w) -> !(w)F(l)[-(45)$B(l*0.6,w*0.707)]B(l*0.9,w*0.707)\n",
      "axiom: X\nX -> F[+X]F[-X]+X : 1\nX -> F[-X]F[-X]+X : 2\n"
      "X -> F[-X]F+X : 0.5\nF -> FF\n",
      "axiom: A(0) A A(5) B\n"
      "A(x) -> A(x+1) A : 1\nA(x) -> B(x*2) : 3\nA -> A(1) C : 1\n"
      "A -> : 1\nA(x) -> A(x) A(x) : 0\nC -> D E F G\n",
      "axiom: A(0) B(1) C\n"
      "A(x) : x < 3 -> A(x+1) B(x/2)\nA(x) : x >= 3 -> C\n"
      "B(y) : y > 0.2 -> B(y-0.25) B(y*y)\nB(y) -> \nC -> C D(1)\n",
  };
  for (const char* text : texts) {
    const ModuleText t = parse(text);
    for (const std::uint64_t seed : {0ULL, 7ULL, 12345ULL}) {
      Derive how;
      how.seed = seed;
      Word word = t.axiom;
      Word reused = parse("axiom: Q(1,2,3) R S(4)\n").axiom;
      for (std::uint64_t step = 1; step <= 6; ++step) {
        const Word expected = referenceRewrite(t, word, seed, step);
        const Word fresh = rewrite(t, word, how, step);
        rewrite(t, word, how, step, reused);
        const Word* const both[] = {&fresh, &reused};
        for (const Word* w : both) {
          ASSERT_EQ(w->symbols, expected.symbols) << text << step;
          ASSERT_EQ(w->first, expected.first) << text << step;
          ASSERT_EQ(w->origins, expected.origins) << text << step;
          ASSERT_EQ(w->values.size(), expected.values.size());
          for (std::size_t k = 0; k < expected.values.size(); ++k) {
            ASSERT_EQ(bitsOf(w->values[k]), bitsOf(expected.values[k]))
                << text << step;
          }
        }
        // The next word is written into the room of this one.
        std::swap(reused, word);
      }
    }
  }
}
