/*
 * Cuts the program text into tokens, one for each call of Next. Next passes over white space and
 * characters that start nothing, then sets the token, its text and the position behind it;
 * ScanNumber and ScanString start at pos_ and set the same fields plus the literal's value. Token
 * texts and names are views into the caller's text, which must outlive them, while a string
 * literal is unescaped into a buffer that the next literal reuses.
 */
#include "engine/expression_scanner.h"

#include "engine/expression_value.h"

namespace {

enum : unsigned char { kNameStart = 1, kDigit = 2, kNamePart = kNameStart | kDigit };

struct CharClasses {
  unsigned char of[256] = {};
  constexpr CharClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kNameStart;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kNameStart;
    of[static_cast<unsigned char>('_')] = kNameStart;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
  }
};
constexpr CharClasses kClasses;

// char may be signed, so without the cast a byte above 127 could index before the table.
unsigned char ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
bool IsDigit(char c) { return ClassOf(c) == kDigit; }
bool IsNameStart(char c) { return ClassOf(c) == kNameStart; }
bool IsNamePart(char c) { return (ClassOf(c) & kNamePart) != 0; }

// Case matters: And is a name. Next calls this only for bare words, so <and> is a name as well.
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
  // Locals, so the loops keep the position in a register.
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t start = pos_;
  auto token = [&](KSTExpressionToken t, std::size_t length = 1) {
    pos_ = start + length;
    tokenText_ = std::string_view(text + start, length);
    token_ = t;
    return t;
  };
  for (;; ++start) {
    while (start < size && (text[start] == ' ' || text[start] == '\t' || text[start] == '\r' || text[start] == '\n')) {
      ++start;
    }
    if (start >= size) {
      start = size;
      return token(KSTExpressionToken::End, 0);
    }
    const char c = text[start];
    const char next = start + 1 < size ? text[start + 1] : '\0';

    if (IsNameStart(c)) {
      std::size_t end = start + 1;
      while (end < size && IsNamePart(text[end])) ++end;
      name_ = std::string_view(text + start, end - start);
      return token(KeywordOrName(name_), end - start);
    }
    if (IsDigit(c)) {
      pos_ = start;
      ScanNumber();
      return token_;
    }
    switch (c) {
      case '"':
        pos_ = start;
        if (ScanString()) return token_;
        continue;  // a quote that starts no complete string
      case '<':
        // A name in angle brackets wins over less-than: a<b>c scans as the names a, b and c, while
        // a < b > c holds two comparisons, since the blank after < rules out the bracketed form.
        if (IsNameStart(next)) {
          std::size_t end = start + 2;
          while (end < size && IsNamePart(text[end])) ++end;
          if (end < size && text[end] == '>') {
            name_ = std::string_view(text + start + 1, end - start - 1);
            return token(KSTExpressionToken::Name, end + 1 - start);
          }
        }
        if (next == '=') return token(KSTExpressionToken::LessEqual, 2);
        return token(KSTExpressionToken::Less);
      case '>':
        if (next == '=') return token(KSTExpressionToken::GreaterEqual, 2);
        return token(KSTExpressionToken::Greater);
      case '!':
      case '~':
        if (next == '=') return token(KSTExpressionToken::NotEqual, 2);
        // This continues the for loop, so a lone ! or ~ is dropped and !a scans as a.
        continue;
      case '/':
        if (next == '=') return token(KSTExpressionToken::NotEqual, 2);
        return token(KSTExpressionToken::Slash);
      case '&': return token(KSTExpressionToken::Ampersand);
      case '(': return token(KSTExpressionToken::LeftParen);
      case ')': return token(KSTExpressionToken::RightParen);
      case '*': return token(KSTExpressionToken::Star);
      case '+': return token(KSTExpressionToken::Plus);
      case ',': return token(KSTExpressionToken::Comma);
      case '-': return token(KSTExpressionToken::Minus);
      case ';': return token(KSTExpressionToken::Semicolon);
      case '=': return token(KSTExpressionToken::Equal);
      // The parser has no rule for brackets and braces; as tokens they make it report a syntax
      // error, where skipped characters would go unnoticed.
      case '[': return token(KSTExpressionToken::LeftBracket);
      case ']': return token(KSTExpressionToken::RightBracket);
      case '{': return token(KSTExpressionToken::LeftBrace);
      case '}': return token(KSTExpressionToken::RightBrace);
      default:
        continue;  // every character that starts no token
    }
  }
}

// pos_ must be on a digit. 1.5e+3 is one float, but 1.5e3 gives the float 1.5 and then the name
// e3, and 2. gives the integer 2, with the point skipped by the next call.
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
      // An escape is passed over whole, so \" does not close the string. A backslash before a line
      // break or the end of the text stops the search.
      if (i + 1 >= size || text_[i + 1] == '\n') break;
      i += 2;
      continue;
    }
    if (c == '"') {
      // Noted before the check for a doubled quote. In "a"" the pair is passed, nothing closes
      // after it, and the noted place makes the string a, with the last quote left over.
      end = i + 1;
      if (i + 1 < size && text_[i + 1] == '"') {
        i += 2;
        continue;
      }
      break;
    }
    ++i;
  }
  // pos_ and token_ are still untouched, so Next can drop the quote and scan what follows as
  // ordinary tokens: "ab with no closing quote gives the name ab.
  if (end == std::string_view::npos) return false;

  string_.clear();
  const std::string_view body = text_.substr(start + 1, end - start - 2);
  for (std::size_t k = 0; k < body.size(); ++k) {
    char ch = body[k];
    // Each pair becomes one character: a doubled quote gives one quote, \n and \t give a line feed
    // and a tab, and another escaped character stands for itself. The body a""b becomes a"b.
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
