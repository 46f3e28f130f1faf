#pragma once
// The headless script: one command a line, '#' starts a comment. The
// commands and their meaning are documented in docs/headless.md.

#include <string>
#include <vector>

namespace plat {

struct ScriptCommand {
  enum class Kind {
    kWait,
    kMove,
    kDown,
    kUp,
    kClick,
    kDoubleClick,
    kKey,
    kType,
    kAnswer,
    kWheel,
    kSelect,
    kPress,
    kCapture,
    kClose,
    kQuit,
  };
  Kind kind = Kind::kWait;
  int line = 0;
  long long a = 0;  // ms, x, delta, id, virtual key
  long long b = 0;  // y, line
  bool right = false;
  int keyPhase = 0;  // key: 0 both, 1 down, 2 up
  std::string text;  // type text, answer text, capture file
  std::string text2;  // capture window
  bool hasText = false;
};

// False with "line N: ..." in *error for a line that is not a command.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>* out, std::string* error);

}  // namespace plat
