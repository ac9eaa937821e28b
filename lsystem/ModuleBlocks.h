#ifndef SPROUT_LSYSTEM_MODULEBLOCKS_H
#define SPROUT_LSYSTEM_MODULEBLOCKS_H

// A word of the rule language (modules/) drawn by the line turtle's
// memoised blocks (lines/LineBlocks.h), as a word of the compact notation
// is: each distinct module, its symbol with its parameters' exact values,
// is a unit whose successor is derived once.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lines/LineBlocks.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"

namespace sprout {

// The units of the word `steps` rewrites of text.axiom grow into, as the
// line turtle reads its modules with `settings`. Nothing when the word is
// to be walked line by line instead:
// - the rule set has contexts, conditions or weights, rewrites a bracket,
//   or lacks;
// - a module sets a width (!), which no block holds;
// - a length or a turn is not finite, or a derivation fails (the walk says
//   how, with its step);
// - the modules do not repeat: more than kMaxModuleUnits distinct ones, or
//   more than LineBlocks::kMaxParts modules in their successors.
std::optional<BlockUnits> moduleUnits(const modules::ModuleText& text,
                                      const modules::Derive& how,
                                      std::uint64_t steps,
                                      const TurtleSettings& settings);

constexpr std::size_t kMaxModuleUnits = std::size_t{1} << 16;

// The blocks of that word, or nothing where it has no units or
// LineBlocks::plan refuses them.
std::optional<LineBlocks> planModuleBlocks(const modules::ModuleText& text,
                                           const modules::Derive& how,
                                           std::uint64_t steps,
                                           const TurtleSettings& settings);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_MODULEBLOCKS_H
