// The headless back end as the program meets it: chosen from the
// environment, driven by a script file, writing a transcript file and PNG
// captures; and the script's and the settings' errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/backend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/png_writer.h"
#include "platform/headless/script.h"
#include "platform/headless/transcript.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/window/input.h"
#include "platform/window/paint.h"
#include "platform/window/window_internal.h"

namespace plat {
namespace {

// Runs the headless back end the way a program would, through environment variables and files on
// disk, and also tests its script parser, PNG encoder and transcript writer directly. The full run
// writes a script into a fresh scratch directory, starts the platform, pumps messages until the
// script's close leads to a quit, then shuts down and reads the transcript and capture back.
// ViewProc logs the input it receives in g_view, which the test resets before creating the window.
// EnvGuard clears the settings afterwards, since the environment is shared by the whole test
// process.
std::filesystem::path Scratch(const char* name) {
  auto p = std::filesystem::temp_directory_path() / (std::string("kst_headless_") + name);
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Binary mode keeps the PNG bytes unchanged. A file that can't be opened gives an empty string, so
// the checks on its content fail instead of crashing.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ViewLog {
  std::vector<UINT> messages;
  // Holds the wParam of both WM_KEYDOWN and WM_CHAR, so virtual keys and characters are mixed in
  // order of arrival.
  std::vector<WPARAM> keys;
  POINT lastClick;
};
ViewLog g_view;

// The logged messages stop here with 0; others, such as WM_KEYUP, go to the default procedure and
// leave no trace in g_view.
LRESULT ViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONDOWN:
      g_view.lastClick = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      g_view.messages.push_back(m);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
      g_view.messages.push_back(m);
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
      g_view.messages.push_back(m);
      g_view.keys.push_back(w);
      return 0;
    case WM_PAINT: {
      // BeginPaint validates the update region. Without it WM_PAINT would keep coming back for as
      // long as the loop runs.
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      // Paint the client area a known colour straight into the pixels.
      detail::Window* win = detail::Find(h);
      for (int y = 0; y < win->pixels.Height(); ++y) {
        auto row = win->pixels.Row(y);
        for (int x = 0; x < win->pixels.Width(); ++x) {
          // Pixels are four bytes wide in the order B, G, R; the fourth byte is left as it is.
          row[static_cast<std::size_t>(x) * 4 + 0] = 0x30;  // B
          row[static_cast<std::size_t>(x) * 4 + 1] = 0x20;  // G
          row[static_cast<std::size_t>(x) * 4 + 2] = 0x10;  // R
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Ends the message loop in the test. The window itself is left for ShutdownPlatform.
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcA(h, m, w, l);
  }
}

class EnvGuard {
 public:
  // Setting a variable to null removes it. Doing so in a destructor also covers a test that
  // returns early from a failed ASSERT, so no setting reaches the next one.
  ~EnvGuard() {
    for (const char* n : {"KST_PLATFORM", "KST_HEADLESS_SCRIPT", "KST_HEADLESS_TRANSCRIPT", "KST_HEADLESS_SCREEN",
                          "KST_HEADLESS_CLOCK", "KST_HEADLESS_LIMIT"})
      SetEnvironmentVariableA(n, nullptr);
  }
};

TEST(HeadlessProgram, RunsFromAScriptFileAndWritesTranscriptAndCapture) {
  EnvGuard env;
  auto dir = Scratch("run");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before InitPlatform reads it.
  std::ofstream(dir / "script.txt") << "# a reader's session\n"
                                       "wait 250\n"
                                       "click 20 30\n"
                                       "key A\n"
                                       "type hi\n"
                                       "wheel -120\n"
                                       "capture " << (dir / "shot.png").string() << "\n"
                                       "wait 100\n"
                                       "close\n";
  SetEnvironmentVariableA("KST_PLATFORM", "headless");
  SetEnvironmentVariableA("KST_HEADLESS_SCRIPT", (dir / "script.txt").c_str());
  SetEnvironmentVariableA("KST_HEADLESS_TRANSCRIPT", (dir / "log.jsonl").c_str());
  SetEnvironmentVariableA("KST_HEADLESS_SCREEN", "800x600x32");
  SetEnvironmentVariableA("KST_HEADLESS_CLOCK", "5000");
  std::string error;
  ASSERT_TRUE(InitPlatform(nullptr, &error)) << error;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(timeGetTime(), 5000u);

  g_view = ViewLog{};
  WNDCLASSA wc;
  wc.lpfnWndProc = &ViewProc;
  wc.lpszClassName = "KST_VIEW_CLASS";
  RegisterClassA(&wc);
  HWND view = CreateWindowExA(0, "KST_VIEW_CLASS", "KST", WS_POPUP | WS_VISIBLE, 100, 50, 64, 48, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
  ASSERT_TRUE(view);
  MSG m;
  // GetMessageA returns 0 for WM_QUIT, which ViewProc posts when the script's close arrives.
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // Only the two waits moved the clock: 5000 + 250 + 100.
  EXPECT_EQ(timeGetTime(), 5350u);
  ShutdownPlatform(3);

  EXPECT_EQ(g_view.lastClick, (POINT{20, 30}));  // client coordinates of the main view
  // The key command goes through TranslateMessage and so gives WM_KEYDOWN plus a WM_CHAR, while
  // each typed letter gives a WM_CHAR alone. WM_KEYUP is absent because ViewProc does not log it.
  EXPECT_EQ(g_view.messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_CHAR, WM_CHAR,
                                                WM_MOUSEWHEEL}));
  // The first entry is the virtual key 'A'; with Shift up it translates to a lower-case 'a'.
  EXPECT_EQ(g_view.keys, (std::vector<WPARAM>{'A', 'a', 'h', 'i'}));

  std::string log = ReadAll(dir / "log.jsonl");
  EXPECT_NE(log.find("{\"t\":5000,\"event\":\"window\",\"hwnd\":"), std::string::npos) << log;
  // The style is WS_POPUP | WS_VISIBLE, 0x90000000, written in decimal. The rectangle holds edges
  // rather than a size: 100 + 64 = 164 and 50 + 48 = 98.
  EXPECT_NE(log.find("\"class\":\"KST_VIEW_CLASS\",\"title\":\"KST\",\"style\":2415919104,\"exstyle\":0,"
                     "\"rect\":[100,50,164,98],\"parent\":0}"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"event\":\"show\""), std::string::npos);
  EXPECT_NE(log.find("{\"t\":5350,\"event\":\"exit\",\"status\":3}"), std::string::npos) << log;

  std::string png = ReadAll(dir / "shot.png");
  // The signature takes 8 bytes and the IHDR chunk 25 (length, type, 13 bytes of data, checksum),
  // so a file that holds any image data is longer than 33.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // Width and height are big-endian at offsets 16 and 20; both are below 256, so the last byte of
  // each carries the whole value.
  EXPECT_EQ(static_cast<unsigned char>(png[19]), 64u);  // width
  EXPECT_EQ(static_cast<unsigned char>(png[23]), 48u);  // height
  // The colour can be searched for as plain bytes because the encoder stores the image data in
  // uncompressed blocks.
  EXPECT_NE(png.find(std::string("\x10\x20\x30", 3)), std::string::npos);  // the painted colour as R, G, B
}

TEST(HeadlessProgram, BadSettingsAreReportedNotCrashed) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"KST_PLATFORM", "x11"},           {"KST_HEADLESS_SCREEN", "800x600x12"}, {"KST_HEADLESS_SCREEN", "800x600"},
      {"KST_HEADLESS_CLOCK", "-5"},      {"KST_HEADLESS_LIMIT", "0"},           {"KST_HEADLESS_SCRIPT", "/nonexistent/s"},
  };
  for (const Case& c : cases) {
    // One guard per round, so a bad value from one case can't be what makes the next one fail.
    EnvGuard env;
    SetEnvironmentVariableA("KST_PLATFORM", "headless");
    // Set after KST_PLATFORM=headless on purpose: the first case overwrites that very variable.
    SetEnvironmentVariableA(c.name, c.value);
    std::string error;
    EXPECT_FALSE(InitPlatform(nullptr, &error)) << c.name << "=" << c.value;
    EXPECT_FALSE(error.empty());
  }
  EnvGuard env;
  std::string error;
  EXPECT_FALSE(InitPlatform(nullptr, &error));  // desktop is the default, and none was built in
  EXPECT_NE(error.find("KST_PLATFORM=headless"), std::string::npos);
}

TEST(HeadlessScript, ParsesEveryCommandAndNamesTheBadLine) {
  std::vector<ScriptCommand> cmds;
  std::string error;
  ASSERT_TRUE(ParseScript("wait 10 # comment\n\nmove 1 2\ndown 3 4 right\nup 3 4\nclick 5 6\ndblclick 7 8\n"
                          "key ESCAPE down\nkey 0x41\ntype a # b\nanswer OK my text\nanswer 1128\nwheel -120\n"
                          "select 1276 2\npress 1702\ncapture a.png Password\nclose\nquit\n",
                          &cmds, &error))
      << error;
  // The comment after "wait 10" and the blank line add no commands of their own.
  ASSERT_EQ(cmds.size(), 17u);
  EXPECT_EQ(cmds[2].kind, ScriptCommand::Kind::kDown);
  EXPECT_TRUE(cmds[2].right);
  EXPECT_EQ(cmds[6].a, VK_ESCAPE);
  EXPECT_EQ(cmds[6].keyPhase, 1);
  EXPECT_EQ(cmds[7].a, 0x41);
  EXPECT_EQ(cmds[8].text, "a # b");  // typed text keeps its '#'
  // The word OK becomes the button id IDOK, 1; the number in the next answer is taken as it
  // stands.
  EXPECT_EQ(cmds[9].a, 1);
  EXPECT_EQ(cmds[9].text, "my text");
  EXPECT_EQ(cmds[10].a, 1128);
  // hasText tells an answer without text from one that supplies it.
  EXPECT_FALSE(cmds[10].hasText);
  EXPECT_EQ(cmds[14].text2, "Password");
  const char* bad[] = {"wait\n", "wait -1\n", "move 1\n", "click 1 2 middle\n", "key NOSUCH\n", "answer MAYBE\n",
                       "dance\n", "select 1\n"};
  for (const char* b : bad) {
    std::string text = std::string("wait 1\n") + b;
    EXPECT_FALSE(ParseScript(text, &cmds, &error)) << b;
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  }
}

TEST(HeadlessPng, ChecksumsAndStoredBlocksAreRight) {
  const std::uint8_t iend[] = {'I', 'E', 'N', 'D'};
  // An IEND chunk has no data, so the checksum of its four type letters is the fixed value that
  // ends PNG files.
  EXPECT_EQ(Crc32(iend), 0xAE426082u);
  const std::uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(Adler32(wiki), 0x11E60398u);
  // Big enough for several stored blocks.
  PixelSurface big(200, 120, 16);
  big.Row(0)[0] = 0x1F;  // pure blue in 5-5-5
  std::vector<std::uint8_t> png = EncodePng(big);
  std::size_t idat = 0;
  for (std::size_t i = 0; i + 4 < png.size(); ++i) {
    if (std::memcmp(png.data() + i, "IDAT", 4) == 0) idat = i;
  }
  ASSERT_GT(idat, 0u);
  // Skips the chunk type, so z points at the zlib stream: two header bytes, then a five-byte
  // stored block header, then the image data from z[7].
  const std::uint8_t* z = png.data() + idat + 4;
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[2], 0);  // first stored block, not final
  // The block length is little-endian; a block that is not the last one is filled to the maximum.
  std::size_t n = static_cast<std::size_t>(z[3] | (z[4] << 8));
  EXPECT_EQ(n, 65535u);
  // z[7] is the filter byte of row 0, so the first pixel starts one byte later.
  EXPECT_EQ(z[7 + 1], 0);     // row 0 pixel 0: R
  EXPECT_EQ(z[7 + 3], 0xFF);  // B widened from 5 bits
}

TEST(Transcript, EscapesTextAndConvertsTheCodePage) {
  EXPECT_EQ(JsonEscape("a\"b\\c\n\x01"), "a\\\"b\\\\c\\n\\u0001");
  // Byte 0xE9 is U+00E9 and becomes two UTF-8 bytes; 0x80 is the euro sign in Windows-1252,
  // U+20AC, and becomes three.
  EXPECT_EQ(JsonEscape("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
  std::vector<std::string> lines;
  SetTranscriptSink([&](const std::string& l) { lines.push_back(l); });
  TranscriptEvent("sound").Field("name", "ding.wav").Field("loop", 2).Field("rect", RECT{1, 2, 3, 4}).Write();
  // After this the sink no longer runs, so the next event is dropped and only one line remains.
  CloseTranscript();
  TranscriptEvent("ignored").Field("x", 1).Write();
  ASSERT_EQ(lines.size(), 1u);
  // The match starts at "event" because the time that opens a line depends on the clock.
  EXPECT_NE(lines[0].find("\"event\":\"sound\",\"name\":\"ding.wav\",\"loop\":2,\"rect\":[1,2,3,4]}"), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace plat
