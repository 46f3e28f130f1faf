#include "engine/expression_value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Reads optional white space, a sign and digits from the start; answers the
// position after the digits, or npos when there are none.
std::size_t ScanInteger(std::string_view s, std::int32_t& out) {
  std::size_t i = SkipSpace(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t digits = i;
  std::int64_t magnitude = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Saturates once past the range, so no digit count overflows.
    if (magnitude <= kIntMax + 1) magnitude = magnitude * 10 + (s[i] - '0');
    ++i;
  }
  if (i == digits) return std::string_view::npos;
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > kIntMax) value = kIntMax;
  if (value < kIntMin) value = kIntMin;
  out = static_cast<std::int32_t>(value);
  return i;
}

// Converts digits with an optional point and exponent, already checked.
double ConvertDecimal(std::string_view s) {
  double value = 0.0;
  auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range: decide between overflow and underflow from the decimal
  // exponent of the first significant digit, as the runtime would.
  std::int64_t position = 0;  // digits before the point, from the first significant one
  bool seenPoint = false, seenSignificant = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      seenPoint = true;
    } else if (!seenSignificant && s[i] == '0') {
      if (seenPoint) --position;
    } else {
      if (!seenSignificant && seenPoint) --position;
      seenSignificant = true;
      if (!seenPoint) ++position;
    }
  }
  if (!seenSignificant) return 0.0;
  std::int64_t exponent = 0;
  if (i < s.size()) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; i < s.size(); ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Optional white space and sign, digits with an optional point (at least one
// digit), and an exponent when one follows in full. Answers the position
// after the number, or npos when there is none.
std::size_t ScanFloat(std::string_view s, double& out) {
  std::size_t i = SkipSpace(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::string_view::npos;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  const double magnitude = ConvertDecimal(s.substr(start, i - start));
  out = negative ? -magnitude : magnitude;
  return i;
}

}  // namespace

std::int32_t KSTLeadingInteger(std::string_view text) {
  std::int32_t value = 0;
  return ScanInteger(text, value) == std::string_view::npos ? 0 : value;
}

bool KSTWholeInteger(std::string_view text, std::int32_t& out) {
  std::int32_t value = 0;
  if (ScanInteger(text, value) != text.size()) return false;
  out = value;
  return true;
}

double KSTLeadingFloat(std::string_view text) {
  double value = 0.0;
  return ScanFloat(text, value) == std::string_view::npos ? 0.0 : value;
}

bool KSTWholeFloat(std::string_view text, double& out) {
  double value = 0.0;
  if (ScanFloat(text, value) != text.size()) return false;
  out = value;
  return true;
}

std::int32_t KSTFloatToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

void KSTAppendInt(std::string& out, std::int32_t n) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

void KSTAppendFloat(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
    return;
  }
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[40];
  if (d == static_cast<double>(KSTFloatToInt(d))) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 1);
    out.append(buffer, result.ptr);
    return;
  }
  auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 6);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  if (e == std::string_view::npos) {
    out += text;
    return;
  }
  // The exponent's sign follows the e; pad its digits to three.
  out += text.substr(0, e + 2);
  const std::string_view digits = text.substr(e + 2);
  for (std::size_t n = digits.size(); n < 3; ++n) out += '0';
  out += digits;
}

KSTExpressionValue KSTExpressionValue::FromVariableText(std::string_view text) {
  if (text.empty()) return String(std::string());
  // Only a text starting like a number can be one; most strings stop here.
  const char c = text.front();
  if (IsDigit(c) || IsSpace(c) || c == '+' || c == '-' || c == '.') {
    std::int32_t n = 0;
    if (KSTWholeInteger(text, n)) return Int(n);
    double d = 0.0;
    if (KSTWholeFloat(text, d)) return Float(d);
  }
  return String(std::string(text));
}

bool KSTExpressionValue::ToBool() const {
  switch (type_) {
    case Type::Boolean: return boolean_;
    case Type::Integer: return integer_ != 0;
    case Type::Float: return real_ != 0.0;  // NaN is not zero, so true
    case Type::String: return !text_.empty();
  }
  return false;
}

std::int32_t KSTExpressionValue::ToInt() const {
  switch (type_) {
    case Type::Boolean: return boolean_ ? 1 : 0;
    case Type::Integer: return integer_;
    case Type::Float: return KSTFloatToInt(real_);
    case Type::String: return KSTLeadingInteger(text_);
  }
  return 0;
}

double KSTExpressionValue::ToFloat() const {
  switch (type_) {
    case Type::Boolean: return boolean_ ? 1.0 : 0.0;
    case Type::Integer: return integer_;
    case Type::Float: return real_;
    case Type::String: return KSTLeadingFloat(text_);
  }
  return 0.0;
}

void KSTExpressionValue::AppendText(std::string& out) const {
  switch (type_) {
    case Type::Boolean: out += boolean_ ? "True" : "False"; return;
    case Type::Integer: KSTAppendInt(out, integer_); return;
    case Type::Float: KSTAppendFloat(out, real_); return;
    case Type::String: out += text_; return;
  }
}

void KSTExpressionValue::Join(const KSTExpressionValue& other) {
  if (type_ != Type::String) {
    std::string text;
    AppendText(text);
    text_ = std::move(text);
    type_ = Type::String;
  }
  other.AppendText(text_);
}

std::string KSTExpressionValue::ToText() const {
  if (type_ == Type::String) return text_;
  std::string out;
  AppendText(out);
  return out;
}
