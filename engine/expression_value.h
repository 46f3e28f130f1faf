#pragma once
// One typed value of the expression language and its conversions. Numbers
// are read and written by our own code in the C locale: the runtime's
// scanner would also take "inf", "nan" and hexadecimal forms, which the
// language treats as names or strings, and its "%g" writes two exponent
// digits where publications expect at least three.

#include <cstdint>
#include <string>
#include <string_view>

class KSTExpressionValue {
 public:
  enum class Type : std::uint8_t { Boolean = 0, Integer = 1, Float = 2, String = 3 };

  KSTExpressionValue() = default;  // the boolean false

  static KSTExpressionValue Bool(bool b) {
    KSTExpressionValue v;
    v.boolean_ = b;
    return v;
  }
  static KSTExpressionValue Int(std::int32_t n) {
    KSTExpressionValue v;
    v.type_ = Type::Integer;
    v.integer_ = n;
    return v;
  }
  static KSTExpressionValue Float(double d) {
    KSTExpressionValue v;
    v.type_ = Type::Float;
    v.real_ = d;
    return v;
  }
  static KSTExpressionValue String(std::string s) {
    KSTExpressionValue v;
    v.type_ = Type::String;
    v.text_ = std::move(s);
    return v;
  }
  // A variable's value text typed as the language reads it: an integer when
  // the whole text is one, else a float when the whole text is one, else a
  // string.
  static KSTExpressionValue FromVariableText(std::string_view text);

  Type GetType() const { return type_; }
  bool IsFloat() const { return type_ == Type::Float; }
  bool IsInteger() const { return type_ == Type::Integer; }
  // The payload of a string value; empty for the other types.
  const std::string& GetString() const { return text_; }

  void SetBool(bool b) { Become(Type::Boolean).boolean_ = b; }
  void SetInt(std::int32_t n) { Become(Type::Integer).integer_ = n; }
  void SetFloat(double d) { Become(Type::Float).real_ = d; }
  // This value becomes its own text followed by the other's.
  void Join(const KSTExpressionValue& other);

  bool ToBool() const;
  std::int32_t ToInt() const;
  double ToFloat() const;
  std::string ToText() const;
  void AppendText(std::string& out) const;

  friend bool operator==(const KSTExpressionValue&, const KSTExpressionValue&) = default;

 private:
  KSTExpressionValue& Become(Type type) {
    type_ = type;
    text_.clear();
    return *this;
  }

  Type type_ = Type::Boolean;
  bool boolean_ = false;
  std::int32_t integer_ = 0;
  double real_ = 0.0;
  std::string text_;
};

// Number texts shared by the language and the variables.

// The leading decimal integer: optional white space and sign, then digits;
// no digits gives 0; values beyond 32 bits are clamped.
std::int32_t KSTLeadingInteger(std::string_view text);
// True when the whole text is such an integer (white space only before it).
bool KSTWholeInteger(std::string_view text, std::int32_t& out);
// The leading decimal floating-point number (optional white space and sign,
// digits with an optional point, an optional exponent); none gives 0.0.
double KSTLeadingFloat(std::string_view text);
bool KSTWholeFloat(std::string_view text, double& out);
// Truncation towards zero, clamped to the 32-bit range; NaN gives 0.
std::int32_t KSTFloatToInt(double d);

void KSTAppendInt(std::string& out, std::int32_t n);
// "%.1f" when the value equals its truncation to a 32-bit integer, else
// "%g" with an exponent of at least three digits; NaN is "nan".
void KSTAppendFloat(std::string& out, double d);
