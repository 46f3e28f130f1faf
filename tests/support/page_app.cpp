/*
 * Drives KSTPlayerApp over a stored publication, with FakeRunViews standing in for windows. Open
 * comes first; Move and Exit then build goto-page actions, and the views the player asks for are
 * recorded by owner and title for tests to inspect.
 */
#include "tests/support/page_app.h"

#include "foundation/resource_identifier.h"
#include "foundation/resource_kind.h"

namespace kst_test {

PagesApp::PagesApp() : KSTPlayerApp(plat::HINSTANCE{}) { mEventQueue = std::make_unique<KSTEventQ>(); }

bool PagesApp::Open(const std::string& storedPath) {
  SetPublicationFileRef(std::make_unique<KSTPublicationFileRef>(
      KSTExternalResourceIdentifier(static_cast<std::int16_t>(KSTResourceLocation::AsStored), storedPath.c_str(),
                                    static_cast<std::int32_t>(KSTResourceKind::Other))));
  // Loading is tried only once the lock has opened the file.
  return lock.Open() && LoadPublication();
}

void PagesApp::Close() {
  CloseAllViews();
  lock.Close();
}

bool PagesApp::Move(const KSTObjectCode& target, const KSTObjectCode& view) {
  KSTPlayerGotoPageAction move;
  move.SetTarget(kKSTPlayerCode);
  move.SetActionCode(101);
  move.SetViewCode(view);
  move.targetPage = target;
  return GotoPage(move);
}

void PagesApp::Exit() {
  KSTPlayerGotoPageAction exit;
  exit.SetTarget(kKSTPlayerCode);
  exit.SetActionCode(102);
  exit.targetPage = KSTObjectCode::Zero();
  SendAction(exit);
}

std::unique_ptr<KSTRunView> PagesApp::MakePlayerView(const KSTObjectCode& code, plat::HWND owner,
                                                     std::uint32_t /*style*/, const char* title) {
  owners.push_back(owner);
  // A std::string cannot be built from a null pointer, so a missing title gets a marker of its
  // own.
  titles.push_back(title != nullptr ? title : "(none)");
  // The instance tells the windows apart: code instance 3 gets handle 503.
  return std::make_unique<FakeRunView>(code, plat::HWND(static_cast<std::uint32_t>(500 + code.instance)));
}

}  // namespace kst_test
