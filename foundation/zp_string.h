#pragma once
// ZpString: an owned character string with its length. An empty string is
// held either with no text at all or with a one-byte buffer holding only the
// NUL; every operation treats both alike.
//
// KSTString: a string that reads itself from the publication file (a 32-bit
// length, then that many bytes without a terminator).

#include <cstdint>
#include <memory>

class KSTFile;

class ZpString {
 public:
  ZpString() = default;
  ZpString(const char* s) { Assign(s); }  // NOLINT: converts like a text
  ZpString(const char* s, std::int32_t n) { Assign(s, n); }
  ZpString(const ZpString& other) { Assign(other); }
  ZpString(ZpString&& other) noexcept;
  ZpString& operator=(const ZpString& other) {
    Assign(other);
    return *this;
  }
  ZpString& operator=(ZpString&& other) noexcept;
  ZpString& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  ~ZpString() = default;

  // A null s leaves the string empty with no text; otherwise a copy of s
  // (the empty text gives a one-byte buffer). s may point into this string.
  void Assign(const char* s);
  // A copy; an empty other leaves no text. Assigning a string to itself
  // keeps it.
  void Assign(const ZpString& other);
  // Exactly n bytes of s and a NUL; a NUL among them shortens the string
  // (length = strlen of the buffer). n <= 0 leaves the string empty with no
  // text.
  void Assign(const char* s, std::int32_t n);

  // Build the result in a new buffer; on failure the string is unchanged.
  void Append(const ZpString& other);
  void Append(const char* s);

  // Length and bytes, case-sensitive.
  bool Equals(const ZpString& other) const;
  // strcmp equality; an empty string equals the empty text (and a null s).
  bool Equals(const char* s) const;
  bool Differs(const ZpString& other) const { return !Equals(other); }

  void Free();

  // May be null for an empty string.
  const char* GetText() const { return text_.get(); }
  std::int32_t GetLength() const { return length_; }
  // Never null: "" for an empty string.
  const char* CStr() const { return text_ ? text_.get() : ""; }

 private:
  friend class KSTString;
  void Install(std::unique_ptr<char[]> text, std::int32_t length);

  std::unique_ptr<char[]> text_;
  std::int32_t length_ = 0;
};

class KSTString {
 public:
  KSTString() = default;
  KSTString(const KSTString&) = default;
  KSTString& operator=(const KSTString&) = default;
  virtual ~KSTString() = default;

  // Frees the old text and reads the stored form from the open data item. A
  // record that ends before the length gives the empty string. A stored
  // length beyond what the item (or the file) still holds consumes the rest
  // of the item and raises KSTFileIncompleteReadException before anything is
  // allocated; any failure leaves the string empty.
  virtual void Read(KSTFile& file);

  const ZpString& GetString() const { return value_; }
  ZpString& GetString() { return value_; }
  const char* GetText() const { return value_.GetText(); }
  std::int32_t GetLength() const { return value_.GetLength(); }

 private:
  ZpString value_;
};
