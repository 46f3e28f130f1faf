#pragma once
// The transcript of a headless run: one JSON object a line, each with the
// virtual time "t" in ms and the "event" name, then the event's fields in the
// order they were added. Any layer may write events; with no transcript set
// every call is a no-op. Text is converted from the engine's code page
// (Windows-1252) to UTF-8. Thread-safe.
//
//   plat::TranscriptEvent("sound").Field("name", name).Field("loop", 1).Write();

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace plat {

class TranscriptEvent {
 public:
  explicit TranscriptEvent(const char* event);
  TranscriptEvent(const TranscriptEvent&) = delete;
  TranscriptEvent& operator=(const TranscriptEvent&) = delete;

  TranscriptEvent& Field(const char* name, std::string_view text);
  TranscriptEvent& Field(const char* name, const char* text) { return Field(name, std::string_view(text ? text : "")); }
  TranscriptEvent& Field(const char* name, const std::string& text) { return Field(name, std::string_view(text)); }
  TranscriptEvent& Field(const char* name, bool value);
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TranscriptEvent& Field(const char* name, T value) {
    if constexpr (std::is_signed_v<T>) return Number(name, static_cast<std::int64_t>(value));
    else return Unsigned(name, static_cast<std::uint64_t>(value));
  }
  TranscriptEvent& Field(const char* name, const RECT& r);  // [left, top, right, bottom]
  // Writes the line (once); nothing when no transcript is set.
  void Write();

 private:
  TranscriptEvent& Number(const char* name, std::int64_t v);
  TranscriptEvent& Unsigned(const char* name, std::uint64_t v);
  void Key(const char* name);
  bool active_;
  bool written_ = false;
  std::string line_;
};

// Opens (truncates) the transcript file; false when it cannot be written.
bool OpenTranscript(const std::string& path);
// Sends each line (without its line end) to a function instead (tests).
void SetTranscriptSink(std::function<void(const std::string&)> sink);
void CloseTranscript();
bool TranscriptActive();

// JSON string body for a text in the engine's code page.
std::string JsonEscape(std::string_view text);

}  // namespace plat
