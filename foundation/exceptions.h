#pragma once
// The two exception families.
//
// KSTException: the engine's failures. Thrown as pointers to heap objects
// (the catcher reports and deletes them), except KSTNewFailException, which
// is thrown by value. Each knows how to report itself.
//
// KSTFileException: the file library's failures, thrown by value and caught
// by reference. KSTFileNonFatalException marks optional data that is missing;
// record readers catch it and give fields their defaults.

#include <cstddef>
#include <cstdint>
#include <new>

class KSTException {
 public:
  KSTException() = default;
  KSTException(const KSTException&) = default;
  KSTException& operator=(const KSTException&) = default;
  virtual ~KSTException() = default;
  virtual void Report() const {}
};

// A processor fault, turned into an exception by the translator.
class KSTSEException : public KSTException {
 public:
  explicit KSTSEException(std::uint32_t code) : code_(code) {}
  // Formats the text and shows nothing.
  void Report() const override;
  std::uint32_t GetCode() const { return code_; }

 private:
  std::uint32_t code_;
};

// An allocation that failed. Also a std::bad_alloc, so code that knows only
// the standard library still sees an allocation failure.
class KSTNewFailException : public KSTException, public std::bad_alloc {
 public:
  explicit KSTNewFailException(std::size_t size) : size_(size) {}
  void Report() const override;
  const char* what() const noexcept override { return "KSTNewFailException"; }
  // The real requested size; the report clamps it to what "%ld" can show.
  std::size_t GetSize() const { return size_; }

 private:
  std::size_t size_;
};

class KSTWaveErrorException : public KSTException {
 public:
  explicit KSTWaveErrorException(std::int32_t error) : error_(error) {}
  void Report() const override;
  std::int32_t GetError() const { return error_; }

 private:
  std::int32_t error_;
};

// Reported exactly like a wave error.
class KSTMidiErrorException : public KSTException {
 public:
  explicit KSTMidiErrorException(std::int32_t error) : error_(error) {}
  void Report() const override;
  std::int32_t GetError() const { return error_; }

 private:
  std::int32_t error_;
};

// Ends the program without a word; caught by reference.
class KSTUserExitException : public KSTException {};

// A broken internal rule; thrown and caught as a pointer. Reports nothing.
class KSTAssertException : public KSTException {
 public:
  KSTAssertException() = default;
  KSTAssertException(const char* file, std::int32_t line) : file_(file), line_(line) {}
  const char* GetFile() const { return file_; }
  std::int32_t GetLine() const { return line_; }

 private:
  const char* file_ = nullptr;
  std::int32_t line_ = 0;
};

// Throws KSTNewFailException carrying the size; the replaced global
// allocation functions call it when memory cannot be had.
[[noreturn]] void KSTNewFailHandler(std::size_t size);

// The structured-exception translator: throws a new KSTSEException holding
// the code. Linux cannot turn processor faults into exceptions, so the run
// routine has nothing to install it into; it is kept for the callers that
// raise the exception themselves.
[[noreturn]] void KSTTranslateStructuredException(std::uint32_t code, void* faultInfo);

// Shows the "New failed" and "WAVE ERROR" boxes (task-modal, warning icon).
void KSTShowExceptionBox(const char* text, const char* caption);

// ---- the file library's family ---------------------------------------------

class KSTFileException {};

class KSTFileNonFatalException : public KSTFileException {};
// No folder or child folder with the requested key.
class KSTFileFolderNotFoundException : public KSTFileNonFatalException {};
// Fewer bytes than requested.
class KSTFileIncompleteReadException : public KSTFileNonFatalException {};

// An operation of the underlying file or stream failed.
class KSTFileErrorException : public KSTFileException {};
// The file's structure is inconsistent.
class KSTFileCorruptFileException : public KSTFileException {};

// An operation that must not be used was used.
class KSTFileAssertException : public KSTFileException {
 public:
  KSTFileAssertException(const char* file, std::int32_t line) : file_(file), line_(line) {}
  const char* GetFile() const { return file_; }
  std::int32_t GetLine() const { return line_; }

 private:
  const char* file_;
  std::int32_t line_;
};
