#include "platform/headless/transcript.h"

#include "platform/system/codepage.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/system/clock.h"

namespace plat {
namespace {

struct Sink {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::function<void(const std::string&)> function;
  std::atomic<bool> active{false};
};

Sink& TheSink() {
  static Sink sink;
  return sink;
}

}  // namespace

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    unsigned b = static_cast<unsigned char>(c);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", b);
          out += buf;
        } else if (b >= 0x80 && b < 0xA0) {
          const char32_t cp = WesternToUnicode(static_cast<unsigned char>(b));
          AppendUtf8(out, cp ? cp : 0xFFFD);
        } else {
          AppendUtf8(out, b);
        }
    }
  }
  return out;
}

bool OpenTranscript(const std::string& path) {
  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = std::fopen(path.c_str(), "w");
  s.function = nullptr;
  s.active = s.file != nullptr;
  return s.file != nullptr;
}

void SetTranscriptSink(std::function<void(const std::string&)> sink) {
  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.function = std::move(sink);
  s.active = static_cast<bool>(s.function);
}

void CloseTranscript() {
  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.function = nullptr;
  s.active = false;
}

bool TranscriptActive() { return TheSink().active; }

TranscriptEvent::TranscriptEvent(const char* event) : active_(TranscriptActive()) {
  if (!active_) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(timeGetTime()));
  line_ = "{\"t\":";
  line_ += buf;
  line_ += ",\"event\":\"";
  line_ += JsonEscape(event);
  line_ += '"';
}

void TranscriptEvent::Key(const char* name) {
  line_ += ",\"";
  line_ += JsonEscape(name);
  line_ += "\":";
}

TranscriptEvent& TranscriptEvent::Field(const char* name, std::string_view text) {
  if (!active_) return *this;
  Key(name);
  line_ += '"';
  line_ += JsonEscape(text);
  line_ += '"';
  return *this;
}

TranscriptEvent& TranscriptEvent::Field(const char* name, bool value) {
  if (!active_) return *this;
  Key(name);
  line_ += value ? "true" : "false";
  return *this;
}

TranscriptEvent& TranscriptEvent::Number(const char* name, std::int64_t v) {
  if (!active_) return *this;
  Key(name);
  line_ += std::to_string(v);
  return *this;
}

TranscriptEvent& TranscriptEvent::Unsigned(const char* name, std::uint64_t v) {
  if (!active_) return *this;
  Key(name);
  line_ += std::to_string(v);
  return *this;
}

TranscriptEvent& TranscriptEvent::Field(const char* name, const RECT& r) {
  if (!active_) return *this;
  Key(name);
  line_ += '[' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ',' +
           std::to_string(r.bottom) + ']';
  return *this;
}

void TranscriptEvent::Write() {
  if (!active_ || written_) return;
  written_ = true;
  line_ += '}';
  Sink& s = TheSink();
  std::lock_guard lock(s.mutex);
  if (s.function) {
    s.function(line_);
  } else if (s.file) {
    std::fputs(line_.c_str(), s.file);
    std::fputc('\n', s.file);
    std::fflush(s.file);
  }
}

}  // namespace plat
