#ifndef SPROUT_MODULES_EXPRESSION_H
#define SPROUT_MODULES_EXPRESSION_H

// Arithmetic over IEEE doubles, compiled once into a small postfix program
// and run per module. Names are resolved while compiling: a constant is
// folded into the program, a parameter becomes a slot of the bindings that
// the caller fills (the predecessor's and its contexts' parameters, in the
// order they are written).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprout::modules {

// The character that starts at `at` in `text`, for a message: the whole of
// a UTF-8 sequence ("°", not its first byte), or its first byte written
// "\xC2" when the bytes there are no character.
std::string characterAt(std::string_view text, std::size_t at);

class Expression {
 public:
  // Resolves a name to a slot, or to nothing when the name is not bound.
  using Slots = std::function<std::optional<std::uint32_t>(std::string_view)>;
  // Resolves a name to a constant's value.
  using Constants = std::function<std::optional<double>(std::string_view)>;

  // Compiles `text` whole ("°" after a value, as in "25.7°",
  // is read as nothing: the values are degrees already); throws
  // std::invalid_argument with a short reason
  // ("unknown name 'x'", "unclosed parenthesis") for anything else.
  static Expression compile(std::string_view text, const Slots& slots,
                            const Constants& constants);
  // As compile, for a condition: there a lone "=" compares as "==" does,
  // since a book writes "t=0" and nothing can be assigned in a condition.
  static Expression compileCondition(std::string_view text, const Slots& slots,
                                     const Constants& constants);

  // The value with `bindings` as the slots' values.
  double evaluate(const double* bindings) const;

  // Whether the program reads no slot (its value is then fixed).
  bool constant() const;

 private:
  enum class Op : std::uint8_t {
    kNumber,
    kSlot,
    kNegate,
    kPlus,
    kNot,
    kPower,
    kTimes,
    kDivide,
    kModulo,
    kAdd,
    kSubtract,
    kLess,
    kLessEqual,
    kGreater,
    kGreaterEqual,
    kEqual,
    kNotEqual,
    kAnd,
    kOr,
    kSin,
    kCos,
    kTan,
    kSqrt,
    kExp,
    kLog,
    kAbs,
    kFloor,
    kCeil,
    kMin,
    kMax,
  };
  struct Step {
    Op op;
    std::uint32_t slot;
    double number;
  };
  friend class ExpressionParser;

  std::vector<Step> program_;
  std::size_t depth_ = 0;  // the most values on the stack at once
};

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_EXPRESSION_H
