// The steps of the run routine and the main loop that other pieces of the
// player build. Each does nothing until its piece lands, and none claims to
// have worked: without the publication reader no publication loads, so the
// run ends at the publication step with "Cannot find publication file!!".
//
// A piece that lands replaces its functions here (and adds the members it
// needs to player_app.h).

#include "display/player_view.h"
#include "engine/object_tree.h"
#include "engine/publication.h"
#include "foundation/resource_manager.h"
#include "player/player_app.h"

#include "media/sound_manager.h"

// Printing: the embedded printer asks the application during a job.
void KSTPlayerApp::GiveOwnerToPrinter() {}
void KSTPlayerApp::DeletePrinterDialog() {}

// Resource manager: made before the publication file opens, deleted last;
// at idle the budget is recomputed and one resource loaded ahead.
void KSTPlayerApp::CreateResourceManager() {
  if (mResourceManager == nullptr) mResourceManager = new KSTResourceManager();
}
void KSTPlayerApp::UpdateResourceBudget() {
  if (mResourceManager != nullptr) mResourceManager->UpdateBudget();
}
bool KSTPlayerApp::PreloadOneResource() { return mResourceManager != nullptr && mResourceManager->PreloadOne(); }
// Cleared first, so that nothing asking the application during the
// deletion finds a manager half gone.
void KSTPlayerApp::DeleteResourceManager() {
  KSTResourceManager* manager = mResourceManager;
  mResourceManager = nullptr;
  delete manager;
}

// Cover window: shown when the file holds a cover picture, destroyed once
// expired and older than 2000 ms.
void KSTPlayerApp::CreateCoverWindow() {}
void KSTPlayerApp::ExpireCoverWindow(std::uint32_t /*now*/) {}
void KSTPlayerApp::DeleteCoverWindow() {}

// AVI file services come with the video streams.
void KSTPlayerApp::InitializeAviFile() {}

// The sound manager saves the mixer volumes when made and restores them when
// deleted. Cleared first, so fade steps still queued for (0,0,2) find no
// receiver once it is gone.
void KSTPlayerApp::CreateSoundManager() { mSoundManager = new KSTSoundManager(); }
void KSTPlayerApp::DeleteSoundManager() {
  KSTSoundManager* manager = mSoundManager;
  mSoundManager = nullptr;
  delete manager;
}

// Publication: the root object must be the player's publication. The
// application takes the search dictionary and the OLE wish from it.
KSTPlayerPublication* KSTPlayerApp::AsPlayerPublication(KSTFileObject* root) {
  auto* publication = dynamic_cast<KSTPlayerPublication*>(root);
  if (publication != nullptr) {
    mSearchDictionary = publication->TakeSearchDictionary();
    mOleContainerWanted = publication->IsOleContainerWanted();
  }
  return publication;
}
void KSTPlayerApp::CopyPathIntoPublication(const char* path) {
  if (mPublication != nullptr) mPublication->SetPath(path);
}
std::uint32_t KSTPlayerApp::GetPublicationFlags() {
  return mPublication != nullptr ? mPublication->GetPublicationProperties().flags : 0;
}
int KSTPlayerApp::WantedDisplayMode() {
  if (mPublication == nullptr) return -1;
  const auto& properties = mPublication->GetPublicationProperties();
  return properties.changeDisplayMode ? properties.displayMode : -1;
}
KSTPalette* KSTPlayerApp::GetPalette() { return mPublication != nullptr ? mPublication->GetPalette() : nullptr; }

// Search and OLE container libraries.
void KSTPlayerApp::LoadOleContainer() {}
void KSTPlayerApp::LoadSearchLibrary() {}
bool KSTPlayerApp::FilterSearchMessage(const plat::MSG& /*msg*/) { return false; }
void KSTPlayerApp::LaunchSearch() {}
void KSTPlayerApp::ReleaseLibraries() {}

// Publication fonts, added from the publication's folder for the run.
void KSTPlayerApp::AddPublicationFonts() {}
void KSTPlayerApp::RemovePublicationFonts() {}

// Passwords. Without a publication no start-up password can be wanted; the
// publication piece must answer false here for a publication that has
// start-up passwords until the dialog lands, so that none is bypassed. A
// quit that needs the exit password does not quit until then.
bool KSTPlayerApp::AskStartupPassword() {
  if (mPublication == nullptr) return true;
  const auto& properties = mPublication->GetPublicationProperties();
  return !(properties.hasPasswords && properties.passwordPromptMode == 0);
}
bool KSTPlayerApp::AskExitPassword() { return false; }

// Idle timer.
void KSTPlayerApp::StartIdleTimer() {}
void KSTPlayerApp::CheckIdleTimer(std::uint32_t /*now*/) {}

// Views: the player view with its window. The main view names its window
// to the platform, so scripted input and captures go to it.
std::unique_ptr<KSTRunView> KSTPlayerApp::MakePlayerView(const KSTObjectCode& code, plat::HWND owner,
                                                         std::uint32_t style, const char* title) {
  auto view = std::make_unique<KSTPlayerView>(code);
  if (!view->CreateMainWindow(mInstance, owner, style)) return nullptr;
  view->Initialize();
  if (title != nullptr) plat::SetWindowTextA(view->GetWindow(), title);
  if (code == KSTObjectCode{0, 3, 1}) plat::SetMainViewWindow(view->GetWindow());
  return view;
}
