#ifndef SPROUT_MODULES_DERIVATION_H
#define SPROUT_MODULES_DERIVATION_H

// Deriving words: one step in memory (contexts, conditions, weights), many
// steps streamed for texts without contexts, and the module count.
//
// The seeded choice. Every module carries an origin, a 64-bit name of the
// path it came by: module i of the axiom has childOrigin(0, i), module j of
// the successor that replaced a module of origin o has childOrigin(o, j), and
// a module that no production replaced keeps its origin. With
// mix the SplitMix64 finaliser and G = 0x9e3779b97f4a7c15,
//   childOrigin(o, j)   = mix(o + G * (j + 1))
//   draw(seed, step, o) = mix(mix(seed + G * step) ^ o)
// where step counts the rewrites from 1 and all arithmetic is modulo 2^64.
// A weighted choice takes u = (draw >> 11) * 2^-53 in [0, 1), adds the
// weights of the productions that apply, in text order, to a total W, and
// takes the first production whose running sum exceeds u * W (the last one
// of positive weight, should rounding leave none); when W is 0 the module
// stays.
//
// Why this: the draw depends on the seed, the step and the path alone, not
// on how many modules lie before the module. So a word streamed depth first,
// one derived in memory, a branch derived on its own and a word after a
// branch was pruned all make the same choices for the same modules; and a
// change in one branch leaves the others' choices as they were.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/Modules.h"

namespace sprout::modules {

constexpr std::uint64_t kRootOrigin = 0;

constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;

constexpr std::uint64_t childOrigin(std::uint64_t origin, std::size_t index) {
  return mix(origin + kGolden * (static_cast<std::uint64_t>(index) + 1));
}

constexpr std::uint64_t draw(std::uint64_t seed, std::uint64_t step,
                             std::uint64_t origin) {
  return mix(mix(seed + kGolden * step) ^ origin);
}

// What a module holds in memory besides its parameters: its symbol, its
// parameters' start and its origin; each parameter holds a double more.
constexpr std::size_t kModuleBytes =
    sizeof(char) + sizeof(std::uint32_t) + sizeof(std::uint64_t);

// How a derivation is run.
struct Derive {
  std::size_t ruleSet = 0;
  std::uint64_t seed = 0;
  // Modules [from, end of from's branch) are rewritten; the rest is copied.
  std::size_t from = 0;
  // The most modules a word held in memory may have.
  std::size_t budget = std::size_t{1} << 26;
  // The most bytes such a word may hold, its modules' and their parameters'
  // (kModuleBytes a module, 8 a parameter): as much as the module budget's
  // worth of modules without parameters, which a word of modules with many
  // parameters passes long before the module budget.
  std::size_t byteBudget = (std::size_t{1} << 26) * kModuleBytes;
  // When given, hears after each step taken in memory (by derive() and
  // beginStream()) how many are done and how many modules the word has.
  std::function<void(std::uint64_t, std::size_t)> onStep;
};

// The word after one rewrite, the step-th (from 1), of the branch that
// starts at how.from. Throws std::out_of_range for a rule set the text
// lacks, DerivationError for a parameter that is not finite or a word past
// the budget.
Word rewrite(const ModuleText& text, const Word& word, const Derive& how,
             std::uint64_t step);
// The same word written into `out` (another word than `word`), which is
// cleared first and keeps the room it holds: a caller that steps a word by
// swapping two words allocates nothing once they have grown.
void rewrite(const ModuleText& text, const Word& word, const Derive& how,
             std::uint64_t step, Word& out);

// The word after `steps` rewrites of text.axiom, in memory. Each step
// rewrites what the branch at how.from has grown into, even where its own
// brackets no longer close it there (a successor "]", say): the word that
// stream() writes. Where no rule set of the text has weights, a word equal
// to the one before it (symbols and parameters; origins aside, as nothing
// reads them then) ends the steps, and a cycle of words takes the rest
// modulo its period: the word is then the one the steps give, its origins
// those of the word where the steps were cut short.
Word derive(const ModuleText& text, const Derive& how, std::uint64_t steps);

// The end of the branch that starts at module `from`: the index of the "]"
// that closes it, or the word's size.
std::size_t branchEnd(const Word& word, std::size_t from);

// Whether the rule set can be streamed: it has no contexts.
bool streamable(const ModuleText& text, std::size_t ruleSet);

// The printed word after `steps` rewrites of `word` (the axiom, or any word
// whose modules carry their origins), written depth first in bounded
// memory: the modules before how.from and after its branch are printed as
// they are. Throws as rewrite does, std::invalid_argument for a rule set
// that has contexts.
void stream(const ModuleText& text, const Word& word, const Derive& how,
            std::uint64_t steps, TextSink& sink);

// A derivation begun in memory and to be streamed on: the word after
// `done` of `steps` rewrites, and the end of what the branch at how.from
// has grown into in it.
struct Partial {
  Word word;
  std::size_t end = 0;
  std::uint64_t done = 0;
  std::uint64_t steps = 0;
};

// Begins the streamed word: where no rule set of the text has weights, the
// steps are taken in memory while the word stays small (65,536 modules
// and parameters), so that a fixed point or a cycle of words (as
// derive() finds them) settles them all at once; otherwise, and with
// weights, it is the axiom with no step taken. Throws as rewrite does.
Partial beginStream(const ModuleText& text, const Derive& how,
                    std::uint64_t steps);

// The printed word after the rest of partial's rewrites, streamed from the
// word it reached: the same word that stream(text, text.axiom, how,
// partial.steps, sink) writes.
void stream(const ModuleText& text, const Partial& partial, const Derive& how,
            TextSink& sink);

// What the module count is made of, when each module's successor depends
// on its symbol and parameter count alone (no contexts, conditions or
// weights): the kinds (symbol and parameter count) that the branch at
// how.from meets, numbered as they are met, and what one step makes of
// each. The counts are exact at any size from these, with numbers of any
// width (the lsystem command's --length uses GMP).
struct KindCounts {
  // successors[k]: the kinds of the modules that one of kind k becomes in
  // one step; {k} for a kind no production replaces, none for one erased.
  std::vector<std::vector<std::size_t>> successors;
  // How many modules of each kind the branch holds.
  std::vector<std::uint64_t> start;
  // The modules before and after the branch, which stay as they are.
  std::uint64_t around = 0;
  std::uint64_t steps = 0;
};

// The kinds of `word` under the rule set; nothing where contexts,
// conditions or weights choose the successors.
std::optional<KindCounts> kindCounts(const ModuleText& text, const Word& word,
                                     const Derive& how, std::uint64_t steps);

// The number of modules after kinds.steps steps, or 2^64 - 1 past it, which
// `saturated` then says. Throws DerivationError where the count would take
// too long.
std::uint64_t moduleCount(const KindCounts& kinds, bool* saturated = nullptr);

// The number of modules after `steps` rewrites, when each module's
// successor depends on its symbol and parameter count alone (no contexts,
// conditions or weights); nothing otherwise. Past 2^64 - 1 it is that
// number, and `saturated` says so.
std::optional<std::uint64_t> moduleCount(const ModuleText& text,
                                         const Word& word, const Derive& how,
                                         std::uint64_t steps,
                                         bool* saturated = nullptr);

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_DERIVATION_H
