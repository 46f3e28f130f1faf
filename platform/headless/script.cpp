#include "platform/headless/script.h"

#include <cstdlib>
#include <sstream>
#include <strings.h>

#include "platform/window/dialog.h"
#include "platform/window/input.h"

namespace plat {
namespace {

bool ParseNumber(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (!end || *end) return false;
  *out = v;
  return true;
}

// The button names of an answer line.
bool ParseButton(const std::string& s, long long* out) {
  struct Named {
    const char* name;
    int id;
  };
  static constexpr Named kButtons[] = {{"OK", 1},     {"CANCEL", 2}, {"ABORT", 3}, {"RETRY", 4},
                                       {"IGNORE", 5},       {"YES", 6},    {"NO", 7}};
  for (const Named& b : kButtons) {
    if (strcasecmp(b.name, s.c_str()) == 0) {
      *out = b.id;
      return true;
    }
  }
  return ParseNumber(s, out);
}

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptCommand>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    std::string word;
    {
      std::istringstream w(line);
      w >> word;
    }
    // "type" keeps its text as written; other lines drop comments.
    if (strcasecmp(word.c_str(), "type") != 0) {
      std::size_t hash = line.find('#');
      if (hash != std::string::npos) line.resize(hash);
    }
    line = Trim(line);
    if (line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> args;
    std::string a;
    words >> word;
    while (words >> a) args.push_back(a);
    ScriptCommand c;
    c.line = lineNo;
    std::string w = word;
    for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    using K = ScriptCommand::Kind;
    if (w == "wait") {
      c.kind = K::kWait;
      if (args.size() != 1 || !ParseNumber(args[0], &c.a) || c.a < 0) return fail("wait needs a number of ms");
    } else if (w == "move" || w == "down" || w == "up" || w == "click" || w == "dblclick") {
      c.kind = w == "move" ? K::kMove : w == "down" ? K::kDown : w == "up" ? K::kUp : w == "click" ? K::kClick : K::kDoubleClick;
      if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[0], &c.a) || !ParseNumber(args[1], &c.b))
        return fail(word + " needs X Y");
      if (args.size() == 3) {
        if (strcasecmp(args[2].c_str(), "right") == 0) c.right = true;
        else if (strcasecmp(args[2].c_str(), "left") != 0) return fail("the button is left or right");
      }
    } else if (w == "key") {
      c.kind = K::kKey;
      if (args.empty() || args.size() > 2) return fail("key needs a name");
      int vk = VirtualKeyFromName(args[0].c_str());
      if (vk < 0) return fail("unknown key " + args[0]);
      c.a = vk;
      if (args.size() == 2) {
        if (strcasecmp(args[1].c_str(), "down") == 0) c.keyPhase = 1;
        else if (strcasecmp(args[1].c_str(), "up") == 0) c.keyPhase = 2;
        else return fail("key takes down or up");
      }
    } else if (w == "type") {
      c.kind = K::kType;
      std::size_t at = raw.find_first_not_of(" \t");
      at = raw.find_first_of(" \t", at);
      c.text = at == std::string::npos ? "" : raw.substr(at + 1);
      while (!c.text.empty() && (c.text.back() == '\r')) c.text.pop_back();
      c.hasText = true;
    } else if (w == "answer") {
      c.kind = K::kAnswer;
      if (args.empty() || !ParseButton(args[0], &c.a)) return fail("answer needs OK, CANCEL, YES, NO or an id");
      std::size_t at = line.find(args[0]);
      std::string rest = Trim(line.substr(at + args[0].size()));
      if (!rest.empty()) {
        c.text = rest;
        c.hasText = true;
      }
    } else if (w == "wheel") {
      c.kind = K::kWheel;
      if (args.size() != 1 || !ParseNumber(args[0], &c.a)) return fail("wheel needs a delta");
    } else if (w == "select") {
      c.kind = K::kSelect;
      if (args.size() != 2 || !ParseNumber(args[0], &c.a) || !ParseNumber(args[1], &c.b)) return fail("select needs ID LINE");
    } else if (w == "press") {
      c.kind = K::kPress;
      if (args.size() != 1 || !ParseButton(args[0], &c.a)) return fail("press needs an id");
    } else if (w == "capture") {
      c.kind = K::kCapture;
      if (args.empty()) return fail("capture needs a file");
      c.text = args[0];
      std::size_t at = line.find(args[0]);
      c.text2 = Trim(line.substr(at + args[0].size()));
    } else if (w == "close") {
      c.kind = K::kClose;
    } else if (w == "quit") {
      c.kind = K::kQuit;
    } else {
      return fail("unknown command " + word);
    }
    out->push_back(std::move(c));
  }
  return true;
}

}  // namespace plat
