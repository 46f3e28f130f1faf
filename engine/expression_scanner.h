#pragma once
// The scanner of the expression language: cuts a program text into tokens,
// the longest match winning and keywords beating names of equal length.
// Characters that start no token are skipped without a word.

#include <cstdint>
#include <string>
#include <string_view>

enum class KSTExpressionToken : std::uint8_t {
  End,
  True,
  False,
  Not,
  And,
  Or,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Name,
  Integer,
  Float,
  String,
  Ampersand,
  LeftParen,
  RightParen,
  Star,
  Plus,
  Comma,
  Minus,
  Semicolon,
  Equal,
  Slash,
  LeftBracket,
  RightBracket,
  LeftBrace,
  RightBrace,
};

class KSTExpressionScanner {
 public:
  // The text ends at its first zero byte, if it has one.
  explicit KSTExpressionScanner(std::string_view text);

  // Moves to the next token and answers its kind.
  KSTExpressionToken Next();

  KSTExpressionToken GetToken() const { return token_; }
  // The matched text of the current token (empty at the end).
  std::string_view GetTokenText() const { return tokenText_; }
  // A name without the angle brackets it may be written in.
  std::string_view GetName() const { return name_; }
  std::int32_t GetInteger() const { return integer_; }
  double GetFloat() const { return real_; }
  // The value of a string literal; the caller may take it.
  std::string& GetString() { return string_; }

 private:
  void ScanNumber();
  bool ScanString();

  std::string_view text_;
  std::size_t pos_ = 0;
  KSTExpressionToken token_ = KSTExpressionToken::End;
  std::string_view tokenText_;
  std::string_view name_;
  std::int32_t integer_ = 0;
  double real_ = 0.0;
  std::string string_;
};
