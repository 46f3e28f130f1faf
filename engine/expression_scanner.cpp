#include "engine/expression_scanner.h"

#include "engine/expression_value.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }

KSTExpressionToken KeywordOrName(std::string_view word) {
  switch (word.size()) {
    case 2:
      if (word == "or") return KSTExpressionToken::Or;
      break;
    case 3:
      if (word == "not") return KSTExpressionToken::Not;
      if (word == "and") return KSTExpressionToken::And;
      break;
    case 4:
      if (word == "true") return KSTExpressionToken::True;
      break;
    case 5:
      if (word == "false") return KSTExpressionToken::False;
      break;
    default:
      break;
  }
  return KSTExpressionToken::Name;
}

}  // namespace

KSTExpressionScanner::KSTExpressionScanner(std::string_view text) : text_(text) {
  const std::size_t zero = text_.find('\0');
  if (zero != std::string_view::npos) text_ = text_.substr(0, zero);
}

KSTExpressionToken KSTExpressionScanner::Next() {
  const std::size_t size = text_.size();
  for (;;) {
    const std::size_t start = pos_;
    if (start >= size) {
      token_ = KSTExpressionToken::End;
      tokenText_ = text_.substr(size, 0);
      return token_;
    }
    const char c = text_[start];
    const char next = start + 1 < size ? text_[start + 1] : '\0';
    auto single = [&](KSTExpressionToken t, std::size_t length = 1) {
      pos_ = start + length;
      tokenText_ = text_.substr(start, length);
      token_ = t;
      return t;
    };

    if (IsNameStart(c)) {
      std::size_t end = start + 1;
      while (end < size && IsNamePart(text_[end])) ++end;
      name_ = text_.substr(start, end - start);
      return single(KeywordOrName(name_), end - start);
    }
    if (IsDigit(c)) {
      ScanNumber();
      return token_;
    }
    switch (c) {
      case '"':
        if (ScanString()) return token_;
        ++pos_;  // a quote that starts no complete string
        continue;
      case '<':
        if (IsNameStart(next)) {
          std::size_t end = start + 2;
          while (end < size && IsNamePart(text_[end])) ++end;
          if (end < size && text_[end] == '>') {
            name_ = text_.substr(start + 1, end - start - 1);
            return single(KSTExpressionToken::Name, end + 1 - start);
          }
        }
        if (next == '=') return single(KSTExpressionToken::LessEqual, 2);
        return single(KSTExpressionToken::Less);
      case '>':
        if (next == '=') return single(KSTExpressionToken::GreaterEqual, 2);
        return single(KSTExpressionToken::Greater);
      case '!':
      case '~':
        if (next == '=') return single(KSTExpressionToken::NotEqual, 2);
        ++pos_;
        continue;
      case '/':
        if (next == '=') return single(KSTExpressionToken::NotEqual, 2);
        return single(KSTExpressionToken::Slash);
      case '&': return single(KSTExpressionToken::Ampersand);
      case '(': return single(KSTExpressionToken::LeftParen);
      case ')': return single(KSTExpressionToken::RightParen);
      case '*': return single(KSTExpressionToken::Star);
      case '+': return single(KSTExpressionToken::Plus);
      case ',': return single(KSTExpressionToken::Comma);
      case '-': return single(KSTExpressionToken::Minus);
      case ';': return single(KSTExpressionToken::Semicolon);
      case '=': return single(KSTExpressionToken::Equal);
      case '[': return single(KSTExpressionToken::LeftBracket);
      case ']': return single(KSTExpressionToken::RightBracket);
      case '{': return single(KSTExpressionToken::LeftBrace);
      case '}': return single(KSTExpressionToken::RightBrace);
      default:
        // Blanks, and every character that starts no token.
        ++pos_;
        continue;
    }
  }
}

void KSTExpressionScanner::ScanNumber() {
  const std::size_t size = text_.size();
  const std::size_t start = pos_;
  std::size_t end = start;
  while (end < size && IsDigit(text_[end])) ++end;
  bool isFloat = false;
  // A float needs digits on both sides of the point, and its exponent a sign.
  if (end + 1 < size && text_[end] == '.' && IsDigit(text_[end + 1])) {
    isFloat = true;
    end += 2;
    while (end < size && IsDigit(text_[end])) ++end;
    if (end + 2 < size && (text_[end] == 'e' || text_[end] == 'E') &&
        (text_[end + 1] == '+' || text_[end + 1] == '-') && IsDigit(text_[end + 2])) {
      end += 3;
      while (end < size && IsDigit(text_[end])) ++end;
    }
  }
  pos_ = end;
  tokenText_ = text_.substr(start, end - start);
  if (isFloat) {
    token_ = KSTExpressionToken::Float;
    real_ = KSTLeadingFloat(tokenText_);
  } else {
    token_ = KSTExpressionToken::Integer;
    integer_ = KSTLeadingInteger(tokenText_);  // beyond 32 bits: clamped
  }
}

bool KSTExpressionScanner::ScanString() {
  const std::size_t size = text_.size();
  const std::size_t start = pos_;
  // The longest complete string: a quote may close it, or, doubled, be part
  // of it; remember the last place where it could close.
  std::size_t end = std::string_view::npos;
  std::size_t i = start + 1;
  while (i < size) {
    const char c = text_[i];
    if (c == '\n') break;
    if (c == '\\') {
      if (i + 1 >= size || text_[i + 1] == '\n') break;
      i += 2;
      continue;
    }
    if (c == '"') {
      end = i + 1;
      if (i + 1 < size && text_[i + 1] == '"') {
        i += 2;
        continue;
      }
      break;
    }
    ++i;
  }
  if (end == std::string_view::npos) return false;

  string_.clear();
  const std::string_view body = text_.substr(start + 1, end - start - 2);
  for (std::size_t k = 0; k < body.size(); ++k) {
    char ch = body[k];
    if ((ch == '\\' || ch == '"') && k + 1 < body.size()) {
      ch = body[++k];
      if (ch == 'n') ch = '\n';
      else if (ch == 't') ch = '\t';
    }
    string_ += ch;
  }
  pos_ = end;
  tokenText_ = text_.substr(start, end - start);
  token_ = KSTExpressionToken::String;
  return true;
}
