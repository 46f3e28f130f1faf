#pragma once
// TEMPORARY stand-in until the foundation branch lands; replaced by its file.
#include <cstdint>

class KSTException {
 public:
  virtual ~KSTException() = default;
  virtual void Report() {}
};
class KSTAssertException : public KSTException {};
class KSTWaveErrorException : public KSTException {
 public:
  explicit KSTWaveErrorException(std::int32_t code) : code_(code) {}
  std::int32_t code_;
};
class KSTMidiErrorException : public KSTWaveErrorException {
 public:
  using KSTWaveErrorException::KSTWaveErrorException;
};
class KSTFileException {};
class KSTFileNonFatalException : public KSTFileException {};
class KSTFileFolderNotFoundException : public KSTFileNonFatalException {};
class KSTFileIncompleteReadException : public KSTFileNonFatalException {};
class KSTFileErrorException : public KSTFileException {};
class KSTFileCorruptFileException : public KSTFileException {};
