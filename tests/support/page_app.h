// The player application over a publication file written by the test
// writer, its views being FakeRunViews: for tests and benchmarks of page
// moves. The event queue is made at once; the clock and the message queue
// are the headless layer's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "foundation/file_manager.h"
#include "player/player_app.h"
#include "tests/support/page_doubles.h"

namespace kst_test {

class PagesApp : public KSTPlayerApp {
 public:
  PagesApp();

  // Opens the file for the run and reads the publication.
  bool Open(const std::string& storedPath);
  // Closes the views and the file.
  void Close();

  bool Move(const KSTObjectCode& target, const KSTObjectCode& view = KSTObjectCode::Zero());
  // An exit request, sent at once.
  void Exit();

  std::unique_ptr<KSTRunView> MakePlayerView(const KSTObjectCode& code, plat::HWND owner, std::uint32_t style,
                                             const char* title) override;
  void ReportMissingPage(const KSTObjectCode& page) override { missing.push_back(page); }
  bool AskExitPassword() override {
    ++exitPasswordAsks;
    return exitPasswordAnswer;
  }

  FakeRunView& View(std::size_t index) { return static_cast<FakeRunView&>(*GetRunViews().at(index)); }
  // The page the view shows, 0 for none.
  std::int32_t Shown(std::size_t index = 0) {
    return View(index).HasPage() ? View(index).GetShownPageCode().instance : 0;
  }
  KSTPlayerPageManager& PageManager() { return mPageManager; }

  using KSTPlayerApp::MoveToFirstPage;

  KSTPublicationFileLock lock;
  std::vector<plat::HWND> owners;
  std::vector<std::string> titles;
  std::vector<KSTObjectCode> missing;
  int exitPasswordAsks = 0;
  bool exitPasswordAnswer = false;
};

}  // namespace kst_test
