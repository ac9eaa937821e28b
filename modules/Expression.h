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

  // The value with `bindings` as the slots' values. Most parameters of a
  // successor are a number, a name or one operator between two of them:
  // those are computed without running the program, with the same
  // operation on the same operands, so the same bits.
  double evaluate(const double* bindings) const {
    switch (form_) {
      case Form::kNumber:
        return number_;
      case Form::kSlot:
        return bindings[left_];
      case Form::kSlotNumber:
        return binary(op_, bindings[left_], number_);
      case Form::kNumberSlot:
        return binary(op_, number_, bindings[right_]);
      case Form::kSlotSlot:
        return binary(op_, bindings[left_], bindings[right_]);
      case Form::kProgram:
        break;
    }
    return run(bindings);
  }

  // The value by running the program step by step, whatever its form: the
  // reference the shorter forms are tested against.
  double run(const double* bindings) const;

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

  // What evaluate() computes without the program: a number (a program
  // that reads no slot, run once when compiled), a slot, or op_ between
  // slots and a number.
  enum class Form : std::uint8_t {
    kProgram,
    kNumber,
    kSlot,
    kSlotNumber,
    kNumberSlot,
    kSlotSlot,
  };
  // The operators the binary forms take, as run() computes them.
  static bool binaryForm(Op op);
  static double binary(Op op, double l, double r) {
    switch (op) {
      case Op::kTimes:
        return l * r;
      case Op::kDivide:
        return l / r;
      case Op::kAdd:
        return l + r;
      case Op::kSubtract:
        return l - r;
      case Op::kLess:
        return l < r ? 1.0 : 0.0;
      case Op::kLessEqual:
        return l <= r ? 1.0 : 0.0;
      case Op::kGreater:
        return l > r ? 1.0 : 0.0;
      case Op::kGreaterEqual:
        return l >= r ? 1.0 : 0.0;
      case Op::kEqual:
        return l == r ? 1.0 : 0.0;
      default:  // kNotEqual, the last that binaryForm() admits
        return l != r ? 1.0 : 0.0;
    }
  }
  // Finds the form of the compiled program.
  void classify();

  std::vector<Step> program_;
  std::size_t depth_ = 0;  // the most values on the stack at once
  Form form_ = Form::kProgram;
  Op op_ = Op::kNumber;
  std::uint32_t left_ = 0, right_ = 0;
  double number_ = 0.0;
};

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_EXPRESSION_H
