/*
 * Runs the player from opening the publication to its orderly end. Run calls StartUp, which makes
 * the managers, reads the publication and shows the first page; MessageLoop then repeats
 * RunOnePass until a quit message arrives, and Shutdown closes the views and deletes the parts. A
 * pass does the periodic work that is due, uses idle time for the page cache and preloading,
 * handles one message and lets Tick deliver queued actions. Exceptions that reach Run become an
 * exit status. Order matters throughout: views go before the publication they show.
 */
#include "player/player_app.h"

#include <cstring>
#include <new>

#include "engine/actions.h"
#include "engine/object_tree.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/system/messagebox.h"
#include "platform/window/display.h"
#include "platform/window/input.h"

namespace {

void ShowSystemCursor(plat::WORD id) { plat::SetCursor(plat::LoadCursorA(plat::HINSTANCE{}, id)); }

}  // namespace

KSTPlayerApp::KSTPlayerApp(plat::HINSTANCE instance)
    : mInstance(instance), mFileManager(std::make_unique<KSTPlayerFileManager>()) {}

KSTPlayerApp::~KSTPlayerApp() {
  ReleaseLibraries();
  // After a normal Shutdown there is nothing left to delete. When StartUp returned After::Return,
  // Shutdown was skipped and the parts are deleted here.
  DeleteOwnedParts();
  KSTSetApp(nullptr);
}

// Derives the publication's path from the program's own: "/opt/player.exe" gives
// "/opt/player.kst", and so does "/opt/player". A path of four characters or fewer gives an empty
// string, though folder is still set.
ZpString KSTPlayerApp::DefaultPublicationPath(const char* modulePath, ZpString* folder) {
  const char* path = modulePath != nullptr ? modulePath : "";
  if (folder != nullptr) *folder = KSTFileManager::FolderOfPath(path);
  const std::size_t n = std::strlen(path);
  if (n <= 4) return ZpString();
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  const std::size_t nameLength = n - static_cast<std::size_t>(name - path);
  ZpString result;
  // The name must be longer than the extension, so a file called just ".exe" gets ".kst" appended
  // and does not lose its whole name.
  if (nameLength > 4 && path[n - 4] == '.') {
    // Keeps the dot: of the 15 characters of "/opt/player.exe" the first 12 stay, and "kst"
    // follows.
    result.Assign(path, static_cast<std::int32_t>(n - 3));
    result.Append("kst");
  } else {
    result.Assign(path);
    result.Append(".kst");
  }
  return result;
}

// ---------------------------------------------------------------------------
// The run routine

int KSTPlayerApp::Run(const char* commandLine) {
  // An allocation that fails throws KSTNewFailException with its size: the
  // program's allocation functions do so when no other handler is set.
  std::set_new_handler(nullptr);
  // Processor faults cannot become exceptions on Linux: there is no
  // translator to install, and such a fault ends the process.
  mMmx = plat::IsProcessorFeaturePresent(plat::PF_MMX_INSTRUCTIONS_AVAILABLE) ? 1 : 0;

  int status = kExitFailed;
  // Starts as Shutdown, so an exception thrown inside StartUp still leads to a full shutdown
  // below.
  After after = After::Shutdown;
  {
    KSTPublicationFileLock lock;
    try {
      after = StartUp(commandLine, lock, status);
      if (after == After::MainLoop) {
        MessageLoop();
        status = kExitOrderly;
        after = After::Shutdown;
      }
    } catch (const KSTNewFailException& failure) {
      KSTNewFailException copy(failure);
      copy.Report();
      status = kExitFailed;
    } catch (KSTAssertException* failure) {
      failure->Report();
      delete failure;
      status = kExitFailed;
    } catch (const KSTUserExitException&) {
      status = kExitOrderly;
    } catch (KSTUserExitException* failure) {
      delete failure;
      status = kExitOrderly;
    } catch (KSTException* failure) {
      // Handlers are tried in order, so this general one has to stay below those for more specific
      // exceptions.
      failure->Report();
      delete failure;
      status = kExitFailed;
    } catch (...) {
      status = kExitFailed;
    }
    // The file is let go before Shutdown deletes the publication and its file reference.
    lock.Close();
  }
  if (after != After::Return) Shutdown();
  return status;
}

// Answers how Run should go on. MainLoop means a page is showing; Shutdown means that parts exist
// which must be taken down; Return skips Shutdown and leaves the cleaning up to the destructor.
// The status stays at failed unless the start-up password was not given, which counts as an
// orderly end.
KSTPlayerApp::After KSTPlayerApp::StartUp(const char* commandLine, KSTPublicationFileLock& lock, int& status) {
  status = kExitFailed;
  ShowSystemCursor(plat::IDC_WAIT);
  // The layer's screen is a palette device only at 8 bits.
  mTrueColour = plat::GetScreenMode().bitsPerPixel <= 8 ? 0 : 1;
  GiveOwnerToPrinter();

  CreateResourceManager();

  ZpString path;
  if (commandLine != nullptr && commandLine[0] != '\0') {
    path.Assign(commandLine);
    mFileManager->SetPublicationFolder(KSTFileManager::FolderOfPath(commandLine).CStr());
  } else {
    ZpString folder;
    path = DefaultPublicationPath(plat::GetModuleFileNameA().c_str(), &folder);
    mFileManager->SetPublicationFolder(folder.CStr());
  }

  mPublicationFileRef = std::make_unique<KSTPublicationFileRef>(KSTExternalResourceIdentifier(
      static_cast<std::int16_t>(KSTResourceLocation::AsStored), path.CStr(),
      static_cast<std::int32_t>(KSTResourceKind::Other)));
  if (!lock.Open()) {
    ShowMissingPublication();
    return After::Return;  // the destruction deletes what was made
  }

  CreateCoverWindow();

  InitializeAviFile();
  CreateSoundManager();
  // From here on PostAction has a queue to put actions in. The timer window that calls Tick is
  // made after it.
  mEventQueue = std::make_unique<KSTEventQ>();
  mTimerWindow = std::make_unique<KSTTimerWindow>(this, mInstance, plat::HWND{});
  mLastMessageTime = 0;

  if (!LoadPublication()) {
    ShowMissingPublication();
    return After::Shutdown;
  }

  CopyPathIntoPublication(path.CStr());
  // This flag and the search dictionary are set while the publication is read, so both tests must
  // come after LoadPublication.
  if (mOleContainerWanted) LoadOleContainer();
  if (!mSearchDictionary.empty()) LoadSearchLibrary();
  AddPublicationFonts();

  if (!AskStartupPassword()) {
    // Run skips Shutdown on After::Return, so the fonts added just above are removed here.
    RemovePublicationFonts();
    lock.Close();
    status = kExitOrderly;
    return After::Return;
  }

  const int mode = WantedDisplayMode();
  if (mode >= 0) {
    SetDisplayMode(mode);
    // Set whether or not the mode was accepted; Shutdown then asks for the normal mode back.
    mDisplayModeChanged = true;
  }
  StartIdleTimer();

  // The main view first: chapter windows are owned by its window.
  if (mRunViews.empty()) {
    bool setTitle = false;
    auto* publication = dynamic_cast<KSTPlayerPublication*>(mPublicationObject.get());
    const std::uint32_t style = publication != nullptr ? publication->GetMainWindowStyle() : 0;
    ZpString title;
    if (publication != nullptr) title = publication->GetMainWindowTitle(&setTitle);
    if (std::unique_ptr<KSTRunView> main = MakePlayerView(KSTObjectCode{0, 3, 1}, plat::HWND{}, style,
                                                          setTitle ? title.CStr() : nullptr)) {
      AddRunView(std::move(main));
    }
  }

  // When no page can be shown the main loop is not entered, and the status is still failed.
  const bool shown = MoveToFirstPage();
  ShowSystemCursor(plat::IDC_ARROW);
  return shown ? After::MainLoop : After::Shutdown;
}

bool KSTPlayerApp::LoadPublication() {
  KSTPublicationFileLock lock;
  if (!lock.Open()) return false;
  KSTCompiledFile& file = *lock.GetFile();
  try {
    KSTFileRecordScope top(file);
    top.Open(KSTObjectCode::Zero(), 4, false, false, true);
    std::uint8_t key[4] = {};
    if (!file.FirstChildKey(key, 4)) return false;
    // The class code is stored with its lowest byte first: the bytes 01 02 00 00 give 0x0201.
    const KSTClassCode classCode = static_cast<KSTClassCode>(key[0]) | static_cast<KSTClassCode>(key[1]) << 8 |
                                   static_cast<KSTClassCode>(key[2]) << 16 | static_cast<KSTClassCode>(key[3]) << 24;
    std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(classCode, -1);
    auto* object = dynamic_cast<KSTFileObject*>(made.get());
    if (object == nullptr) return false;
    // Released only after the cast is known to have worked; on failure made still owns the object
    // and deletes it.
    made.release();
    std::unique_ptr<KSTFileObject> root(object);
    root->Read(file);
    if (!root->Validate()) return false;
    KSTPlayerPublication* publication = AsPlayerPublication(root.get());
    if (publication == nullptr) return false;
    // The members are set only after reading and validation have succeeded, so a failed load
    // leaves them as they were. mPublication is a plain pointer into the object that
    // mPublicationObject owns.
    mPublicationObject = std::move(root);
    mPublication = publication;
    return true;
  } catch (const KSTFileException&) {
    // Any failure of the file here means the publication cannot be read.
    return false;
  }
}

void KSTPlayerApp::ShowMissingPublication() {
  plat::MessageBoxA(plat::HWND{}, kMissingPublicationText, kMissingPublicationCaption,
                    plat::MB_OK | plat::MB_ICONWARNING);
}

void KSTPlayerApp::Shutdown() {
  ShowSystemCursor(plat::IDC_WAIT);
  // The views go first, since their pages belong to the publication that DeleteOwnedParts deletes.
  CloseAllViews();
  if (mDisplayModeChanged) {
    SetDisplayMode(-1);
    mDisplayModeChanged = false;
  }
  RemovePublicationFonts();
  DeleteOwnedParts();
  ShowSystemCursor(plat::IDC_ARROW);
}

// Shutdown and destruction delete what the application owns in this order;
// each step is harmless when its part is already gone.
void KSTPlayerApp::DeleteOwnedParts() {
  // Cleared before its owner, so nothing reached during the deletion finds a dangling publication
  // pointer.
  mPublication = nullptr;
  mPublicationObject.reset();
  mPublicationFileRef.reset();
  DeleteCoverWindow();
  DeletePrinterDialog();
  DeleteSoundManager();
  mFileManager.reset();
  DeleteResourceManager();
}

void KSTPlayerApp::CloseAllViews() {
  while (!mRunViews.empty()) {
    KSTRunView& view = *mRunViews.front();
    if (KSTPageInstance* instance = view.GetPageInstance()) {
      const KSTObjectCode host = instance->GetHostCode();
      const KSTObjectCode page = instance->GetPageCode();
      // The codes above are copied first, as the instance may not outlive this call.
      LeavePage(view);
      if (mEventQueue != nullptr) mEventQueue->RemoveFor(host, page);
    }
    mRunViews.erase(mRunViews.begin());
  }
  // Views parked by CloseView after the last pass began are still here and must also go before the
  // publication.
  mClosedViews.clear();
}

// Index -1 goes back to the default mode. Other values are brought into 0 to 5, so 7 selects 1600
// by 1200.
void KSTPlayerApp::SetDisplayMode(int index) {
  if (index == -1) {
    plat::ChangeDisplaySettingsA(nullptr, 0);
    return;
  }
  static constexpr plat::DWORD kSizes[6][2] = {{640, 480},  {800, 600},   {1024, 768},
                                               {1152, 864}, {1280, 1024}, {1600, 1200}};
  if (index < 0) index = 0;
  if (index > 5) index = 5;
  plat::DEVMODEA mode;
  mode.dmFields = plat::DM_PELSWIDTH | plat::DM_PELSHEIGHT;
  mode.dmPelsWidth = kSizes[index][0];
  mode.dmPelsHeight = kSizes[index][1];
  // The mode is tested first and set only if the test succeeds; otherwise the screen stays as it
  // is.
  if (plat::ChangeDisplaySettingsA(&mode, plat::CDS_TEST) == plat::DISP_CHANGE_SUCCESSFUL) {
    plat::ChangeDisplaySettingsA(&mode, 0);
  }
}

// ---------------------------------------------------------------------------
// The main loop

bool KSTPlayerApp::MessageWaiting() {
  plat::MSG msg;
  // PM_NOREMOVE leaves the message in the queue for GetMessageA in RunOnePass.
  return plat::PeekMessageA(&msg, plat::HWND{}, 0, 0, plat::PM_NOREMOVE) != 0;
}

void KSTPlayerApp::MessageLoop() {
  while (RunOnePass()) {
  }
}

bool KSTPlayerApp::RunOnePass() {
  // Destroys the views that CloseView parked, now that the message which closed them has been
  // handled.
  mClosedViews.clear();
  std::uint32_t now = plat::timeGetTime();
  // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
  // 0x00000300 it is 1024, so the second has passed. The flag makes the first pass update at once.
  if (!mHaveSecondMark || now - mLastSecondMark >= 1000) {
    mHaveSecondMark = true;
    mLastSecondMark = now;
    KSTUpdateBuiltInVariables(mScoreManager.GetVariables(), mStartTime);
    RefreshViews();
  }
  ExpireCoverWindow(now);
  CheckIdleTimer(now);

  // Periodic work due within 400 ms runs ahead of waiting for messages;
  // until it is due the loop waits for it or for a message, never spins.
  for (;;) {
    now = plat::timeGetTime();
    // With work due in 150 ms and no message, the loop waits up to 150 ms, runs the work and looks
    // again. Work due in 500 ms is left to a later pass, and a waiting message ends the loop at
    // once.
    if (!mUpdateController.IsDueBy(now + 400) || MessageWaiting()) break;
    if (!mUpdateController.IsDueBy(now)) {
      // Cannot wrap below zero, because the test above has shown that nothing is due yet.
      const std::uint32_t wait = mUpdateController.GetEarliestDueTime() - now;
      plat::MsgWaitForMultipleObjects(0, nullptr, 0, wait, plat::QS_ALLINPUT);
      continue;
    }
    mUpdateController.Run();
    RefreshViews();
  }

  if (!MessageWaiting()) {
    EvictPageBody();
    for (std::size_t i = 0; i < mRunViews.size(); ++i) mRunViews[i]->ActivatePageResources();
    UpdateResourceBudget();
    // One resource is loaded per pass. Returning here skips the blocking GetMessageA, so
    // preloading goes on while the reader is idle and messages are still looked at in between.
    if (PreloadOneResource()) return true;
  }

  plat::MSG msg;
  // Zero means the quit message and a negative value an error; both end the main loop.
  if (plat::GetMessageA(&msg, plat::HWND{}, 0, 0) <= 0) return false;
  bool taken = false;
  // Escape is offered to OnEscape before it is translated. If the publication does not let it
  // exit, the key is dispatched like any other.
  if (msg.message == plat::WM_KEYDOWN && msg.wParam == static_cast<plat::WPARAM>(plat::VK_ESCAPE)) {
    taken = OnEscape();
  }
  if (!taken && mSearchWindowOpen) taken = FilterSearchMessage(msg);
  if (!taken) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessageA(&msg);
  }
  // The time is read again, since handling the message may have taken a while.
  Tick(plat::timeGetTime());
  return true;
}

bool KSTPlayerApp::OnEscape() {
  if ((GetPublicationFlags() & 0x10) == 0) return false;
  KSTPlayerGotoPageAction exit;
  exit.SetTarget(kKSTPlayerCode);
  exit.SetActionCode(102);
  exit.targetPage = KSTObjectCode::Zero();
  // Goes through the player's own action 102, so Escape gets the same exit page and password
  // question as an exit request from a page.
  SendAction(exit);
  return true;
}

bool KSTPlayerApp::Quit(KSTObjectAction& /*action*/) {
  // CloseView sets the flag while it asks for the password; a quit that arrives meanwhile is
  // refused.
  if (mQuitInProgress) return false;
  if ((GetPublicationFlags() & 0x40) != 0 && !AskExitPassword()) return false;
  plat::PostQuitMessage(0);
  return true;
}

// ---------------------------------------------------------------------------
// Services

int KSTPlayerApp::AskRetryFile(const char* /*fileName*/, int /*code*/, int /*flag*/) { return 1; }

// Thrown as a pointer, so whoever catches it must delete it, as SendAction and Run do.
void KSTPlayerApp::RaiseMidiError(int errorCode) { throw new KSTMidiErrorException(errorCode); }

void KSTPlayerApp::RaiseWaveError(int errorCode) { throw new KSTWaveErrorException(errorCode); }

bool KSTPlayerApp::AskConnectToInternet() {
  // The reader is asked once a run; the answer holds for the rest of it.
  if (mInternetAsked) return mInternetAnswer;
  // Marked before the box opens, so a call made while it is up gets the current answer and not a
  // second box.
  mInternetAsked = true;
  mInternetAnswer = plat::MessageBoxA(plat::HWND{}, kConnectQuestion, "", plat::MB_YESNO | plat::MB_ICONQUESTION) ==
                    plat::IDYES;
  return mInternetAnswer;
}

// The receiver's answer is dropped and exceptions stop here, so a failing action cannot end the
// main loop. Code that needs either calls DeliverAction itself.
void KSTPlayerApp::SendAction(KSTObjectAction& action) {
  try {
    DeliverAction(action);
  } catch (KSTException* failure) {
    delete failure;
  } catch (...) {
  }
}

KSTRecursiveObjectContainer* KSTPlayerApp::GetPublicationTree() {
  // Gives null before the publication is loaded and after it is deleted, which
  // FindPublicationObject checks for.
  return dynamic_cast<KSTRecursiveObjectContainer*>(mPublicationObject.get());
}

KSTActionReceiver* KSTPlayerApp::GetPublicationReceiver() {
  return dynamic_cast<KSTActionReceiver*>(mPublicationObject.get());
}
