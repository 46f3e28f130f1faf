/*
 * Parses and runs assignment programs in one pass, with one stack for open operators, parentheses
 * and calls and another for computed values. Parse reads a target and "=", lets
 * Machine::Expression pull tokens until one cannot continue the expression, and hands the value to
 * AssignVariable before it looks at the next statement. KSTExpressionEvaluator supplies the hooks:
 * Execute writes to the variables, while Evaluate captures only its own target. Names passed
 * around are views into the program text, which must stay alive until Parse returns.
 */
#include "engine/expression_evaluator.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/variables.h"

namespace {

using Token = KSTExpressionToken;
using Value = KSTExpressionValue;

// "not" binds tighter than "and" (2) but looser than the comparisons (4 to 9), so not a = b means
// not (a = b). Negation outranks even * and /, so -2 * 3 is (-2) * 3.
constexpr int kNotPrecedence = 3;
constexpr int kNegatePrecedence = 12;

// Binding strength of a binary operator, lowest first; 0 for other tokens.
int BinaryPrecedence(Token t) {
  switch (t) {
    case Token::Or: return 1;
    case Token::And: return 2;
    case Token::Equal: return 4;
    case Token::NotEqual: return 5;
    case Token::Less: return 6;
    case Token::Greater: return 7;
    case Token::LessEqual: return 8;
    case Token::GreaterEqual: return 9;
    case Token::Plus:
    case Token::Minus:
    case Token::Ampersand: return 10;
    case Token::Star:
    case Token::Slash: return 11;
    default: return 0;
  }
}

// What waits on the parser's stack for its right-hand side.
struct Frame {
  enum class Kind : std::uint8_t { Paren, Call, Negate, Not, Binary };
  Kind kind;
  Token op = Token::End;
  int precedence = 0;
  std::string_view function;
  std::size_t argumentBase = 0;
};

// Wrapping integer arithmetic, done unsigned so overflow is defined.
std::int32_t Wrap(std::uint32_t u) { return static_cast<std::int32_t>(u); }

// Leaves a op b in a.
void Arithmetic(Token op, Value& a, const Value& b) {
  // One float operand makes the operation a float one; otherwise both sides go through ToInt,
  // strings included. The string literal "2.5" plus 1 therefore gives 3, while a variable whose
  // text is 2.5 reads as a float and gives 3.5.
  if (a.IsFloat() || b.IsFloat()) {
    const double x = a.ToFloat(), y = b.ToFloat();
    switch (op) {
      case Token::Plus: a.SetFloat(x + y); return;
      case Token::Minus: a.SetFloat(x - y); return;
      case Token::Star: a.SetFloat(x * y); return;
      default: a.SetFloat(y == 0.0 ? std::numeric_limits<double>::max() : x / y); return;
    }
  }
  const std::int32_t x = a.ToInt(), y = b.ToInt();
  const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  switch (op) {
    case Token::Plus: a.SetInt(Wrap(ux + uy)); return;
    case Token::Minus: a.SetInt(Wrap(ux - uy)); return;
    case Token::Star: a.SetInt(Wrap(ux * uy)); return;
    default:
      // Dividing by zero is undefined, so it is caught first; -5 / 0 gives 2147483647 too. Other
      // quotients drop the fraction: -7 / 2 is -3.
      if (y == 0) {
        a.SetInt(std::numeric_limits<std::int32_t>::max());
      } else if (x == std::numeric_limits<std::int32_t>::min() && y == -1) {
        a.SetInt(x);  // the one quotient beyond the range wraps back to itself
      } else {
        a.SetInt(x / y);
      }
      return;
  }
}

// A value's text without copying a string's payload.
std::string_view TextOf(const Value& v, std::string& scratch) {
  if (v.GetType() == Value::Type::String) return v.GetString();
  scratch.clear();
  v.AppendText(scratch);
  return scratch;
}

int CompareTexts(const Value& a, const Value& b) {
  std::string left, right;
  return TextOf(a, left).compare(TextOf(b, right));
}

bool Equal(const Value& a, const Value& b) {
  // An integer and a string are compared as texts here, while Less turns both into integers as
  // soon as one side is an integer. So the string "05" and the integer 5 are not equal, yet
  // neither is less.
  if (a.IsFloat() || b.IsFloat()) return a.ToFloat() == b.ToFloat();
  if (a.IsInteger() && b.IsInteger()) return a.ToInt() == b.ToInt();
  return CompareTexts(a, b) == 0;
}

bool Less(const Value& a, const Value& b) {
  if (a.IsFloat() || b.IsFloat()) return a.ToFloat() < b.ToFloat();
  if (a.IsInteger() || b.IsInteger()) return a.ToInt() < b.ToInt();
  return CompareTexts(a, b) < 0;
}

// Leaves a op b in a.
void Binary(Token op, Value& a, const Value& b) {
  switch (op) {
    // Both operands were computed before this call, so "or" and "and" never skip a variable read
    // or a function call on their right.
    case Token::Or: a.SetBool(a.ToBool() || b.ToBool()); return;
    case Token::And: a.SetBool(a.ToBool() && b.ToBool()); return;
    case Token::Equal: a.SetBool(Equal(a, b)); return;
    case Token::NotEqual: a.SetBool(!Equal(a, b)); return;
    case Token::Less: a.SetBool(Less(a, b)); return;
    case Token::Greater: a.SetBool(Less(b, a)); return;
    // <= and >= are a negated Less, not Less or Equal. With a NaN operand both are true, because
    // Less on NaN is false.
    case Token::LessEqual: a.SetBool(!Less(b, a)); return;
    case Token::GreaterEqual: a.SetBool(!Less(a, b)); return;
    case Token::Ampersand: a.Join(b); return;
    default: Arithmetic(op, a, b); return;
  }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameFunction(std::string_view name, std::string_view lowerName) {
  if (name.size() != lowerName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Lower(name[i]) != lowerName[i]) return false;
  }
  return true;
}

std::size_t Clamp(std::int32_t n, std::size_t low, std::size_t high) {
  if (n < 0 || static_cast<std::size_t>(n) < low) return low;
  return static_cast<std::size_t>(n) > high ? high : static_cast<std::size_t>(n);
}

// Answers the n-th word counting from 1, or the number of words for -1. A run of separators counts
// as one: "a,,b" split at "," gives "b" for 2, the count 2 for -1, and an empty string for 0 or 3.
Value Word(const std::string& text, std::int32_t n, std::string_view separators) {
  std::int32_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(separators, i);
    if (i == std::string::npos) break;
    std::size_t end = text.find_first_of(separators, i);
    if (end == std::string::npos) end = text.size();
    ++count;
    if (count == n) return Value::String(text.substr(i, end - i));
    i = end;
  }
  if (n == -1) return Value::Int(count);
  return Value::String(std::string());
}

// An unknown name or a wrong number of arguments is no syntax error: no branch matches and the
// call yields false.
Value CallFunction(std::string_view name, std::span<Value> args) {
  const std::size_t count = args.size();
  auto is = [&](std::string_view function, std::size_t low, std::size_t high) {
    return count >= low && count <= high && SameFunction(name, function);
  };
  if (is("left", 2, 2) || is("right", 2, 2)) {
    std::string s = args[0].ToText();
    const std::size_t n = Clamp(args[1].ToInt(), 0, s.size());
    return Value::String(SameFunction(name, "left") ? s.substr(0, n) : s.substr(s.size() - n));
  }
  if (is("mid", 2, 3)) {
    std::string s = args[0].ToText();
    // Positions count from 1. The bound size + 1 lets start reach s.size(), where substr gives an
    // empty string instead of throwing. mid("hello", 2, 3) has start 1 and rest 4 and gives "ell".
    const std::size_t start = Clamp(args[1].ToInt(), 1, s.size() + 1) - 1;
    const std::size_t rest = s.size() - start;
    const std::size_t n = count == 3 ? Clamp(args[2].ToInt(), 0, rest) : rest;
    return Value::String(s.substr(start, n));
  }
  if (is("toupper", 1, 1) || is("tolower", 1, 1)) {
    std::string s = args[0].ToText();
    const bool upper = SameFunction(name, "toupper");
    for (char& c : s) c = upper ? Upper(c) : Lower(c);
    return Value::String(std::move(s));
  }
  if (is("length", 1, 1)) {
    std::string scratch;
    const std::size_t length = TextOf(args[0], scratch).size();
    const std::size_t most = std::numeric_limits<std::int32_t>::max();
    return Value::Int(static_cast<std::int32_t>(length > most ? most : length));
  }
  if (is("contains", 2, 2)) {
    std::string s, t;
    return Value::Bool(TextOf(args[0], s).find(TextOf(args[1], t)) != std::string_view::npos);
  }
  if (is("word", 2, 3)) {
    const std::string separators = count == 3 ? args[2].ToText() : std::string(" ");
    return Word(args[0].ToText(), args[1].ToInt(), separators);
  }
  if (is("bool", 1, 1)) return Value::Bool(args[0].ToBool());
  if (is("integer", 1, 1)) return Value::Int(args[0].ToInt());
  if (is("float", 1, 1)) return Value::Float(args[0].ToFloat());
  if (is("string", 1, 1)) return Value::String(args[0].ToText());
  return Value::Bool(false);
}

}  // namespace

// The parse stacks: operators waiting for their right-hand side, and the
// values computed so far.
class KSTYACCParser::Machine {
 public:
  Machine(KSTExpressionScanner& scanner, KSTYACCParser& parser) : scanner_(scanner), parser_(parser) {}

  // Parses one expression after an assignment's "="; on success the value is
  // on top and the scanner stands on the token that ended the expression.
  bool Expression();
  // Call this once, and only after Expression has returned true: back() needs the single value it
  // leaves.
  Value TakeValue() {
    Value v = std::move(values_.back());
    values_.clear();
    return v;
  }

 private:
  bool Fail() {
    parser_.ReportError("syntax error");
    return false;
  }
  void ReduceTop();
  // Reduces the operators that bind at least as strongly as `precedence`;
  // 0 reduces down to the innermost parenthesis or call.
  void ReduceFrom(int precedence);

  KSTExpressionScanner& scanner_;
  KSTYACCParser& parser_;
  std::vector<Frame> frames_;
  std::vector<Value> values_;
};

void KSTYACCParser::Machine::ReduceTop() {
  // Copied because pop_back destroys the original. A parenthesis or call must not be on top, as it
  // would be handled like a negation.
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.kind == Frame::Kind::Binary) {
    Binary(frame.op, values_[values_.size() - 2], values_.back());
    values_.pop_back();
    return;
  }
  Value& v = values_.back();
  if (frame.kind == Frame::Kind::Not) {
    v.SetBool(!v.ToBool());
  } else if (v.IsFloat()) {
    v.SetFloat(-v.ToFloat());
  } else {
    // Strings and booleans are negated as integers. The scanner clamps the literal 2147483648
    // before the minus is applied, so -2147483648 comes out as -2147483647.
    v.SetInt(Wrap(0u - static_cast<std::uint32_t>(v.ToInt())));
  }
}

void KSTYACCParser::Machine::ReduceFrom(int precedence) {
  while (!frames_.empty()) {
    const Frame& top = frames_.back();
    if (top.kind == Frame::Kind::Paren || top.kind == Frame::Kind::Call) return;
    // Equal strength is reduced too, which groups from the left: in 10 - 4 - 3 the second minus
    // first reduces the waiting one to 6, and the result is 3. In 2 + 3 * 4 the + (10) is weaker
    // than * (11) and keeps waiting.
    if (top.precedence < precedence) return;
    ReduceTop();
  }
}

// Alternates between two states: the outer loop wants an operand and stacks prefix operators and
// opening parentheses on the way, and the inner loop decides what follows a complete one. An
// operand must come after each opening parenthesis, so f() is a syntax error.
bool KSTYACCParser::Machine::Expression() {
  frames_.clear();
  values_.clear();
  // Enough for a typical condition without growing.
  frames_.reserve(16);
  values_.reserve(16);
  for (;;) {
    // An operand is wanted.
    Token token = scanner_.Next();
    switch (token) {
      case Token::True:
      case Token::False:
        values_.push_back(Value::Bool(token == Token::True));
        break;
      case Token::Integer:
        values_.push_back(Value::Int(scanner_.GetInteger()));
        break;
      case Token::Float:
        values_.push_back(Value::Float(scanner_.GetFloat()));
        break;
      case Token::String:
        values_.push_back(Value::String(std::move(scanner_.GetString())));
        break;
      case Token::Name: {
        // Kept before looking ahead, because Next replaces the scanner's name when another name
        // follows.
        const std::string_view name = scanner_.GetName();
        if (scanner_.Next() == Token::LeftParen) {
          frames_.push_back({Frame::Kind::Call, Token::End, 0, name, values_.size()});
          continue;
        }
        values_.push_back(parser_.ReadVariable(name));
        break;
      }
      case Token::Minus:
        frames_.push_back({Frame::Kind::Negate, Token::End, kNegatePrecedence, {}, 0});
        continue;
      case Token::Not:
        frames_.push_back({Frame::Kind::Not, Token::End, kNotPrecedence, {}, 0});
        continue;
      case Token::LeftParen:
        frames_.push_back({Frame::Kind::Paren, Token::End, 0, {}, 0});
        continue;
      default:
        return Fail();
    }
    // After a name the scanner already stands on the next token.
    token = token == Token::Name ? scanner_.GetToken() : scanner_.Next();

    // An operand is complete: the token decides what becomes of it.
    for (;;) {
      const int precedence = BinaryPrecedence(token);
      if (precedence > 0) {
        ReduceFrom(precedence);
        frames_.push_back({Frame::Kind::Binary, token, precedence, {}, 0});
        break;
      }
      ReduceFrom(0);
      // Nothing open: the statement ends at a token that cannot continue it.
      if (frames_.empty()) return true;
      const Frame open = frames_.back();
      // The finished argument stays on the value stack and the call stays open for the next one. A
      // comma in plain parentheses is an error.
      if (token == Token::Comma && open.kind == Frame::Kind::Call) break;
      if (token != Token::RightParen) return Fail();
      frames_.pop_back();
      if (open.kind == Frame::Kind::Call) {
        // The arguments are the values from argumentBase up. For left("hello", 2) at base 0 these
        // are "hello" and 2; both are dropped and "he" takes index 0.
        Value result = CallFunction(open.function, std::span<Value>(values_).subspan(open.argumentBase));
        values_.resize(open.argumentBase);
        values_.push_back(std::move(result));
      }
      token = scanner_.Next();
    }
  }
}

std::string_view KSTYACCParser::GetTokenText() const {
  return scanner_ ? scanner_->GetTokenText() : std::string_view();
}

bool KSTYACCParser::Parse(std::string_view program, std::string_view presetTarget) {
  KSTExpressionScanner scanner(program);
  scanner_ = &scanner;
  // scanner_ points at a local, so the destructor clears it on every way out of Parse;
  // GetTokenText then answers an empty text.
  struct Forget {
    KSTExpressionScanner*& scanner;
    ~Forget() { scanner = nullptr; }
  } forget{scanner_};

  Machine machine(scanner, *this);
  Token token = presetTarget.empty() ? scanner.Next() : Token::Name;
  for (;;) {
    std::string_view target = presetTarget;
    if (target.empty()) {
      if (token != Token::Name) {
        ReportError("syntax error");
        return false;
      }
      target = scanner.GetName();
      if (scanner.Next() != Token::Equal) {
        ReportError("syntax error");
        return false;
      }
    }
    presetTarget = {};
    if (!machine.Expression()) return false;
    AssignVariable(target, machine.TakeValue());
    // Expression already stands on this token, so it is not advanced past. Semicolons separate
    // statements and do not end them: "a = 1;" sets a, then fails for want of another name.
    token = scanner.GetToken();
    if (token == Token::End) return true;
    if (token != Token::Semicolon) {
      ReportError("syntax error");
      return false;
    }
    token = scanner.Next();
  }
}

void KSTExpressionEvaluator::Execute(std::string_view text) {
  evaluating_ = false;
  // Our own copy: an announced assignment may reach code that frees the text.
  const std::string program(text);
  Parse(program);
}

// A syntax error does not reset the answer. In "1 + 2 )" the expression ends at the parenthesis
// and 3 is assigned before Parse objects, so 3 is returned; an empty text fails earlier and leaves
// false.
KSTExpressionValue KSTExpressionEvaluator::Evaluate(std::string_view text) {
  evaluating_ = true;
  result_ = KSTExpressionValue::Bool(false);
  // Runs "__BOOL_RESULT__ = " followed by the text. No copy of the text is
  // needed: nothing is announced while evaluating.
  Parse(text, "__BOOL_RESULT__");
  evaluating_ = false;
  return result_;
}

std::string KSTExpressionEvaluator::EvaluateToString(std::string_view text) { return Evaluate(text).ToText(); }

bool KSTExpressionEvaluator::EvaluateToBool(std::string_view text) { return Evaluate(text).ToBool(); }

// The type is worked out from the text at each read: 12 is an integer, 1.5 a float, False a
// string. Being non-empty, that last one counts as true in ToBool.
KSTExpressionValue KSTExpressionEvaluator::ReadVariable(std::string_view name) {
  return KSTExpressionValue::FromVariableText(KSTFindOrCreateVariable(variables_, name).GetTextView());
}

void KSTExpressionEvaluator::AssignVariable(std::string_view name, KSTExpressionValue value) {
  if (evaluating_) {
    if (name == "__BOOL_RESULT__") result_ = std::move(value);
    return;
  }
  KSTFindOrCreateVariable(variables_, name).SetText(value.ToText());
}

// Must run while Parse is active, since GetTokenText needs its scanner. Lines accumulate; at the
// end of the text the token part is empty.
void KSTExpressionEvaluator::ReportError(std::string_view message) {
  errorText_ += message;
  errorText_ += " at ";
  errorText_ += GetTokenText();
  errorText_ += "\r\n";
}
