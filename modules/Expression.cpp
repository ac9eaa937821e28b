/*
 * Turns the text of an arithmetic expression into a postfix program in a single pass and runs that
 * program on a stack of doubles. The parser is a chain of methods, one per precedence level from
 * "||" down to a single value, and each emits its operator after its operands, so no syntax tree
 * is built. A finished program is first measured for the stack it needs, then classified, so that
 * short forms can be evaluated without the step loop. Errors leave the parser as
 * std::invalid_argument with a short reason and no position. Comparisons and logic yield 1.0 or
 * 0.0, so a condition is an ordinary expression.
 */
#include "modules/Expression.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sprout::modules {

namespace {

// A bound on nesting, which also bounds the stack a program needs: a text
// is a user's file, and "((((..." must be refused, not overflow the parser.
constexpr std::size_t kMaxNesting = 200;
// The size of the array run() works on. Nesting alone does not keep a program within it, since one
// level can leave several left operands waiting: in "1+2*(" two values wait below the parenthesis.
// stackDepth() therefore checks the real need.
constexpr std::size_t kMaxStack = kMaxNesting + 8;

// Angles are written in degrees, while the std functions take radians.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// A digit cannot start a name, which lets parsePrimary() tell a number from a name by one
// character.
bool nameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Bytes outside printable ASCII are either copied as one whole UTF-8 sequence or written in hex,
// so a message never holds half a character. A tab comes out as "\x09".
std::string characterAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  const auto byte = [&](std::size_t i) {
    // char may be signed; without the cast a lead byte such as 0xC2 could be negative and fail the
    // range tests below.
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7f) return std::string(1, text[at]);
  // The length a lead byte announces, and the range of its second byte
  // that keeps the sequence the shortest one and out of the surrogates.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  // Leads 0x80 to 0xC1 and those above 0xF4 start no valid sequence; their length stays 0 and the
  // byte is written in hex.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    // Caps the sequence at U+10FFFF, the last code point.
    if (lead == 0xf4) high = 0x8f;
  }
  // Tested before the loop reads on, so a sequence cut off by the end of the text is not read past
  // it.
  bool whole = length > 0 && at + length <= text.size();
  for (std::size_t k = 1; whole && k < length; ++k) {
    const unsigned char next = byte(at + k);
    whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
  }
  if (whole) return std::string(text.substr(at, length));
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("\\x") + kDigits[lead >> 4] + kDigits[lead & 0xf];
}

class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const Expression::Slots& slots,
                   const Expression::Constants& constants, bool condition)
      : text_(text),
        condition_(condition),
        slots_(slots),
        constants_(constants) {}

  // Works once per parser, since it moves the program out. parseOr() stops at the first thing it
  // cannot use, so whatever remains here is an error.
  Expression run() {
    skip();
    if (at_ == text_.size()) fail("an empty expression");
    parseOr();
    skip();
    if (at_ != text_.size()) {
      if (text_[at_] == ')') fail("a ')' without its '('");
      fail("an unexpected '" + characterAt(text_, at_) + "'");
    }
    // Must come before classify(), which may run the program: stackDepth() is what refuses a
    // program larger than run()'s array.
    out_.depth_ = stackDepth();
    out_.classify();
    return std::move(out_);
  }

 private:
  using Op = Expression::Op;

  [[noreturn]] static void fail(const std::string& reason) {
    throw std::invalid_argument(reason);
  }

  void skip() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Blanks are skipped even when the token does not follow. at_ never exceeds the text's size, so
  // substr() cannot throw, and at the end it gives an empty view that matches no token.
  bool take(std::string_view token) {
    skip();
    if (text_.substr(at_, token.size()) == token) {
      at_ += token.size();
      return true;
    }
    return false;
  }
  // An operator of one character that is not the start of a longer one.
  bool takeAlone(char c, char notFollowedBy) {
    skip();
    if (at_ < text_.size() && text_[at_] == c &&
        (at_ + 1 >= text_.size() || text_[at_ + 1] != notFollowedBy)) {
      ++at_;
      return true;
    }
    return false;
  }
  void emit(Op op, double number = 0.0, std::uint32_t slot = 0) {
    out_.program_.push_back({op, slot, number});
  }

  // Counts one level for as long as it lives. Every recursion passes through parseOr() or
  // parseUnary(), which each hold one, so a parenthesis costs two levels: 99 nested pairs around a
  // number reach 200, and the hundredth is refused.
  struct Nest {
    explicit Nest(ExpressionParser& p) : parser(p) {
      if (++parser.nesting_ > kMaxNesting)
        fail("an expression nested too deeply");
    }
    ~Nest() { --parser.nesting_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    ExpressionParser& parser;
  };

  // A level of left-associative operators, each operand parsed by `next`:
  // the first of `ops` whose token follows is taken, so a longer token
  // stands before a shorter one it starts with ("<=" before "<").
  struct Infix {
    std::string_view token;
    Op op;
  };
  // Emitting after each right operand is what makes the operators left-associative: "10-4-3"
  // becomes 10 4 - 3 -, which is 3.
  template <std::size_t N>
  void parseLeft(void (ExpressionParser::*next)(), const Infix (&ops)[N]) {
    (this->*next)();
    for (;;) {
      const Infix* found = nullptr;
      for (const Infix& infix : ops) {
        if (take(infix.token)) {
          found = &infix;
          break;
        }
      }
      if (found == nullptr) return;
      (this->*next)();
      emit(found->op);
    }
  }

  void parseOr() {
    Nest nest(*this);
    parseLeft(&ExpressionParser::parseAnd, {{"||", Op::kOr}});
  }
  void parseAnd() {
    parseLeft(&ExpressionParser::parseEquality, {{"&&", Op::kAnd}});
  }
  void parseEquality() {
    if (condition_) {
      // "==" before "=", which it starts with.
      parseLeft(&ExpressionParser::parseComparison,
                {{"==", Op::kEqual}, {"!=", Op::kNotEqual}, {"=", Op::kEqual}});
    } else {
      // Without the lone "=", "a=b" stops before the "=" and run() reports it as unexpected.
      parseLeft(&ExpressionParser::parseComparison,
                {{"==", Op::kEqual}, {"!=", Op::kNotEqual}});
    }
  }
  // Comparisons chain like any left-associative operator: "3>2>1" is (3>2)>1, that is 1>1, so 0.
  void parseComparison() {
    parseLeft(&ExpressionParser::parseSum, {{"<=", Op::kLessEqual},
                                            {">=", Op::kGreaterEqual},
                                            {"<", Op::kLess},
                                            {">", Op::kGreater}});
  }
  void parseSum() {
    parseLeft(&ExpressionParser::parseProduct,
              {{"+", Op::kAdd}, {"-", Op::kSubtract}});
  }
  void parseProduct() {
    parseLeft(&ExpressionParser::parseUnary,
              {{"*", Op::kTimes}, {"/", Op::kDivide}, {"%", Op::kModulo}});
  }
  // Unary operators bind looser than '^': -2^2 is -(2^2).
  void parseUnary() {
    Nest nest(*this);
    if (take("-")) {
      parseUnary();
      emit(Op::kNegate);
    } else if (take("+")) {
      parseUnary();
      // Does nothing when run, but it is a step, so "+x" is not classified as a plain slot.
      emit(Op::kPlus);
    } else if (takeAlone('!', '=')) {
      parseUnary();
      emit(Op::kNot);
    } else {
      parsePower();
    }
  }
  // Right-associative, and its exponent may carry a sign: 2^-1.
  void parsePower() {
    parsePrimary();
    // The sign is optional, so the result is ignored. It is read before "^", which makes "5°^2"
    // the same as "5^2".
    take(kDegree);
    if (take("^")) {
      parseUnary();
      emit(Op::kPower);
    }
  }
  void parsePrimary() {
    skip();
    if (at_ == text_.size()) fail("an expression that ends too early");
    const char c = text_[at_];
    if (c == '(') {
      ++at_;
      parseOr();
      if (!take(")")) fail("an unclosed parenthesis");
      return;
    }
    if (digit(c) || c == '.') {
      parseNumber();
      return;
    }
    if (!nameStart(c)) fail("an unexpected '" + characterAt(text_, at_) + "'");
    const std::size_t start = at_;
    while (at_ < text_.size() && nameChar(text_[at_])) ++at_;
    const std::string_view name = text_.substr(start, at_ - start);
    skip();
    // A name before "(" is a function even if a slot or constant has that name; blanks may stand
    // between them.
    if (at_ < text_.size() && text_[at_] == '(') {
      parseCall(name);
      return;
    }
    // Slots are asked first, so a parameter hides a constant of the same name. The optional is
    // tested, not its value, so slot 0 and a constant of 0 count as found.
    if (const auto slot = slots_(name)) {
      emit(Op::kSlot, 0.0, *slot);
    } else if (const auto value = constants_(name)) {
      emit(Op::kNumber, *value);
    } else {
      fail("unknown name '" + std::string(name) + "'");
    }
  }
  // Accepts "5", "5.", ".5" and "5.5e-3"; a sign before the number belongs to parseUnary().
  void parseNumber() {
    const std::size_t start = at_;
    while (at_ < text_.size() && digit(text_[at_])) ++at_;
    if (at_ < text_.size() && text_[at_] == '.') ++at_;
    while (at_ < text_.size() && digit(text_[at_])) ++at_;
    if (at_ == start + 1 && text_[start] == '.') fail("a '.' without digits");
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      std::size_t e = at_ + 1;
      if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
      // An "e" is an exponent only when a digit follows, after a sign or not. Otherwise at_ stays
      // on the "e": "2e+x" reads 2, and run() then reports the "e".
      if (e < text_.size() && digit(text_[e])) {
        at_ = e;
        while (at_ < text_.size() && digit(text_[at_])) ++at_;
      }
    }
    // strtod rounds correctly; the program never sets a locale, so its
    // decimal point is '.'.
    const std::string token(text_.substr(start, at_ - start));
    // strtod needs a terminated string and would read further than this grammar allows, so it gets
    // a copy of just this token: "0x10" is 0 followed by an unexpected "x".
    emit(Op::kNumber, std::strtod(token.c_str(), nullptr));
  }
  // Entered with at_ on the "(". The arguments emit their steps in order and the function's step
  // follows them.
  void parseCall(std::string_view name) {
    struct Function {
      std::string_view name;
      Op op;
      int arity;
    };
    static constexpr Function kFunctions[] = {
        {"sin", Op::kSin, 1},   {"cos", Op::kCos, 1},
        {"tan", Op::kTan, 1},   {"sqrt", Op::kSqrt, 1},
        {"exp", Op::kExp, 1},   {"log", Op::kLog, 1},
        {"abs", Op::kAbs, 1},   {"floor", Op::kFloor, 1},
        {"ceil", Op::kCeil, 1}, {"min", Op::kMin, 2},
        {"max", Op::kMax, 2},
    };
    const Function* found = nullptr;
    for (const Function& f : kFunctions) {
      if (f.name == name) found = &f;
    }
    if (found == nullptr) fail("unknown function '" + std::string(name) + "'");
    ++at_;  // '('
    int count = 0;
    if (!take(")")) {
      for (;;) {
        parseOr();
        ++count;
        if (take(")")) break;
        if (!take(",")) fail("an unclosed parenthesis");
      }
    }
    // The count must match because run() takes a fixed number of operands per step; a surplus
    // argument would stay on the stack and shift the result. "sin()" arrives here with a count of
    // 0.
    if (count != found->arity) {
      fail(std::string(name) + " takes " + std::to_string(found->arity) +
           (found->arity == 1 ? " argument" : " arguments"));
    }
    emit(found->op);
  }

  // Follows the program without computing: a value adds one, a unary step changes nothing, a
  // binary one takes one away. "1+2*3" is 1 2 3 * +, with depths 1, 2, 3, 2, 1, so it needs 3.
  std::size_t stackDepth() const {
    std::size_t depth = 0;
    std::size_t most = 0;
    for (const auto& step : out_.program_) {
      switch (step.op) {
        case Op::kNumber:
        case Op::kSlot:
          ++depth;
          break;
        case Op::kNegate:
        case Op::kPlus:
        case Op::kNot:
        case Op::kSin:
        case Op::kCos:
        case Op::kTan:
        case Op::kSqrt:
        case Op::kExp:
        case Op::kLog:
        case Op::kAbs:
        case Op::kFloor:
        case Op::kCeil:
          break;
        // Everything not listed counts as binary, so a new unary operator must be added above and
        // to the first switch of run().
        default:
          --depth;
          break;
      }
      if (depth > most) most = depth;
    }
    if (most > kMaxStack) fail("an expression nested too deeply");
    return most;
  }

  static constexpr std::string_view kDegree = "\xC2\xB0";

  // A view of the caller's text; the finished program keeps no part of it.
  std::string_view text_;
  bool condition_;
  std::size_t at_ = 0;
  std::size_t nesting_ = 0;
  // References to the caller's functions, which are needed only while compiling.
  const Expression::Slots& slots_;
  const Expression::Constants& constants_;
  Expression out_;
};

// The parser lives for this one statement, so the text and both functions need not outlive the
// call.
Expression Expression::compile(std::string_view text, const Slots& slots,
                               const Constants& constants) {
  return ExpressionParser(text, slots, constants, false).run();
}

Expression Expression::compileCondition(std::string_view text,
                                        const Slots& slots,
                                        const Constants& constants) {
  return ExpressionParser(text, slots, constants, true).run();
}

bool Expression::constant() const {
  for (const Step& step : program_) {
    if (step.op == Op::kSlot) return false;
  }
  return true;
}

// Must agree with binary(), whose default computes "!=": an operator admitted here without its own
// case there would give wrong values. "x%2" is not admitted and runs as a program.
bool Expression::binaryForm(Op op) {
  switch (op) {
    case Op::kTimes:
    case Op::kDivide:
    case Op::kAdd:
    case Op::kSubtract:
    case Op::kLess:
    case Op::kLessEqual:
    case Op::kGreater:
    case Op::kGreaterEqual:
    case Op::kEqual:
    case Op::kNotEqual:
      return true;
    default:
      return false;
  }
}

// Looks only at the finished steps and folds no part of a mixed expression: "x*2" becomes a slot
// and a number, but "x*-1" has four steps and stays a program.
void Expression::classify() {
  form_ = Form::kProgram;
  if (constant()) {
    // The program reads nothing but numbers: its value is the same bits
    // every time it runs.
    number_ = run(nullptr);
    form_ = Form::kNumber;
    return;
  }
  const auto is = [&](std::size_t k, Op op) { return program_[k].op == op; };
  // Not constant, so its one step is a slot.
  if (program_.size() == 1) {
    left_ = program_[0].slot;
    form_ = Form::kSlot;
    return;
  }
  // Three steps ending in a binary operator leave just two pushed values before it, and two
  // numbers were already handled as a constant. Which side the number is on is kept, since "x-2"
  // and "2-x" differ.
  if (program_.size() != 3 || !binaryForm(program_[2].op)) return;
  op_ = program_[2].op;
  if (is(0, Op::kSlot) && is(1, Op::kNumber)) {
    left_ = program_[0].slot;
    number_ = program_[1].number;
    form_ = Form::kSlotNumber;
  } else if (is(0, Op::kNumber) && is(1, Op::kSlot)) {
    number_ = program_[0].number;
    right_ = program_[1].slot;
    form_ = Form::kNumberSlot;
  } else if (is(0, Op::kSlot) && is(1, Op::kSlot)) {
    left_ = program_[0].slot;
    right_ = program_[1].slot;
    form_ = Form::kSlotSlot;
  }
}

// Relies on a compiled program: each step finds its operands on the stack and one value is left at
// the end. bindings may be null only if the program reads no slot.
double Expression::run(const double* bindings) const {
  double stack[kMaxStack];
  std::size_t top = 0;  // values on the stack
  const auto truth = [](double v) { return v != 0.0 ? 1.0 : 0.0; };
  for (const Step& step : program_) {
    // The top value, which unary steps change in place. The test for 0 keeps the index from
    // wrapping before the first push, where the reference is not used.
    double& a = stack[top == 0 ? 0 : top - 1];
    switch (step.op) {
      case Op::kNumber:
        stack[top++] = step.number;
        continue;
      case Op::kSlot:
        stack[top++] = bindings[step.slot];
        continue;
      case Op::kNegate:
        a = -a;
        continue;
      case Op::kPlus:
        continue;
      case Op::kNot:
        a = a == 0.0 ? 1.0 : 0.0;
        continue;
      case Op::kSin:
        a = std::sin(a * kRadiansPerDegree);
        continue;
      case Op::kCos:
        a = std::cos(a * kRadiansPerDegree);
        continue;
      case Op::kTan:
        a = std::tan(a * kRadiansPerDegree);
        continue;
      case Op::kSqrt:
        a = std::sqrt(a);
        continue;
      case Op::kExp:
        a = std::exp(a);
        continue;
      case Op::kLog:
        a = std::log(a);
        continue;
      case Op::kAbs:
        a = std::fabs(a);
        continue;
      case Op::kFloor:
        a = std::floor(a);
        continue;
      case Op::kCeil:
        a = std::ceil(a);
        continue;
      default:
        break;
    }
    // Two operands: the left one stays below, the right one is popped.
    const double b = stack[--top];
    // For 7-2 the pop takes 2 and leaves top at 1, so this is the 7, which the result overwrites.
    double& l = stack[top - 1];
    switch (step.op) {
      case Op::kPower:
        l = std::pow(l, b);
        break;
      case Op::kTimes:
        l = l * b;
        break;
      case Op::kDivide:
        l = l / b;
        break;
      case Op::kModulo:
        // fmod keeps the sign of the left operand: -7 % 3 is -1.
        l = std::fmod(l, b);
        break;
      case Op::kAdd:
        l = l + b;
        break;
      case Op::kSubtract:
        l = l - b;
        break;
      case Op::kLess:
        l = l < b ? 1.0 : 0.0;
        break;
      case Op::kLessEqual:
        l = l <= b ? 1.0 : 0.0;
        break;
      case Op::kGreater:
        l = l > b ? 1.0 : 0.0;
        break;
      case Op::kGreaterEqual:
        l = l >= b ? 1.0 : 0.0;
        break;
      case Op::kEqual:
        l = l == b ? 1.0 : 0.0;
        break;
      case Op::kNotEqual:
        l = l != b ? 1.0 : 0.0;
        break;
      case Op::kAnd:
        // Both sides have been computed by now, as nothing short-circuits: in "x!=0 && 1/x>2" the
        // division runs even when x is 0.
        l = truth(l) * truth(b);
        break;
      case Op::kOr:
        // truth() first turns each side into 0 or 1; adding raw values would make "-1 || 1" false.
        l = (truth(l) + truth(b)) != 0.0 ? 1.0 : 0.0;
        break;
      case Op::kMin:
        // When one operand is NaN, fmin and fmax return the other.
        l = std::fmin(l, b);
        break;
      case Op::kMax:
        l = std::fmax(l, b);
        break;
      default:
        break;
    }
  }
  return stack[0];
}

}  // namespace sprout::modules
