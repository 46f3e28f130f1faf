#pragma once
// The one application object of the program: the run routine (start-up,
// main loop, shutdown) and the rest of the services interface.
//
// Steps whose pieces are built elsewhere are the protected virtual
// operations below, declared in the order the run routine calls them; each
// does nothing until its piece replaces it (player_app_pieces.cpp), and none
// claims to have worked.

#include <cstdint>
#include <memory>

#include "display/fx_manager.h"
#include "engine/page_manager.h"
#include "foundation/file_manager.h"
#include "foundation/zp_string.h"
#include "player/player.h"

class KSTFileObject;

class KSTPlayerApp : public KSTPlayer {
 public:
  // Exit statuses of the run.
  static constexpr int kExitOrderly = 0;
  static constexpr int kExitFailed = 1;
  static constexpr const char* kMissingPublicationText = "Cannot find publication file!!";
  static constexpr const char* kMissingPublicationCaption = "KST";
  // String resource 61559.
  static constexpr const char* kConnectQuestion = "This Kestrane publication would like to connect to the internet\nConnect?";

  explicit KSTPlayerApp(plat::HINSTANCE instance);
  ~KSTPlayerApp() override;

  // Starts up, runs the main loop and shuts down. The command line, null or
  // empty for none, is the publication's path as it stands. Answers the
  // exit status: 0 after an orderly end (quit, or a cancelled start-up
  // password), 1 when start-up failed.
  int Run(const char* commandLine);
  // Runs until WM_QUIT.
  void MessageLoop();
  // One pass of the main loop; false once WM_QUIT has come.
  bool RunOnePass();
  // Escape key-down: whether it was taken as an exit request.
  bool OnEscape();
  bool Quit(KSTObjectAction& action) override;
  KSTRunView* OpenChapterWindow(KSTPage& page) override;
  // The close message of a view's window: a chapter window closes alone;
  // the main window closes every view and ends the program (after the exit
  // password when quitting asks for it). A window that is no view's is
  // ignored. The views are deleted on the next pass of the main loop, not
  // from inside their own window's message.
  void CloseView(plat::HWND window);

  // The default publication path for a program path: with a three-letter
  // extension ("x.exe") the last three characters become "kst"; without
  // one (every Linux program) ".kst" is appended; a path of four characters
  // or fewer gives none. `folder` gets the program's folder.
  static ZpString DefaultPublicationPath(const char* modulePath, ZpString* folder);

  bool IsTrueColour() const { return mTrueColour != 0; }
  bool IsPrinting() const { return mPrinting != 0; }
  void SetPrinting() { mPrinting = 1; }
  void ClearPrinting() { mPrinting = 0; }

  // The rest of the services interface.
  KSTFXManager* GetFXManager() override { return &mFXManager; }
  KSTPublicationFileRef* GetPublicationFileRef() override { return mPublicationFileRef.get(); }
  KSTFileManager* GetFileManager() override { return mFileManager.get(); }
  KSTPageManager* GetPageManager() override { return &mPageManager; }
  plat::HINSTANCE GetInstanceHandle() override { return mInstance; }
  int AskRetryFile(const char* fileName, int code, int flag) override;
  void ReportMissingPage(const KSTObjectCode& /*page*/) override {}
  void ReservedSlot15() override {}
  void RaiseMidiError(int errorCode) override;
  void RaiseWaveError(int errorCode) override;
  void ReportWindowError(int /*code*/) override {}
  void ReportResourceError(int /*code*/) override {}
  bool AskConnectToInternet() override;
  void SendAction(KSTObjectAction& action) override;
  KSTPlayerPublication* GetPublication() override { return mPublication; }
  KSTPalette* GetPalette() override;
  void LaunchSearch() override;
  std::uint32_t GetVersionWord() override { return 0x40000; }

  // Switches to display mode 0-5 (640x480 ... 1600x1200, larger indexes
  // clamped to 5), testing it first; -1 restores the starting mode.
  static void SetDisplayMode(int index);

 protected:
  // ---- Start-up, in the run routine's order ----
  virtual void GiveOwnerToPrinter();
  virtual void CreateResourceManager();
  virtual void CreateCoverWindow();
  virtual void InitializeAviFile();
  virtual void CreateSoundManager();
  // The root object made from the publication file when it is the player's
  // publication; null otherwise (the load then fails).
  virtual KSTPlayerPublication* AsPlayerPublication(KSTFileObject* root);
  virtual void CopyPathIntoPublication(const char* path);
  virtual void LoadOleContainer();
  virtual void LoadSearchLibrary();
  virtual void AddPublicationFonts();
  // False when the reader cancelled (the run then ends).
  virtual bool AskStartupPassword();
  // The display mode the publication asks for, or -1 for none.
  virtual int WantedDisplayMode();
  virtual void StartIdleTimer();
  // Whether a first page was shown.
  virtual bool MoveToFirstPage();
  // The publication's properties flags (0 without a publication).
  virtual std::uint32_t GetPublicationFlags();
  // Whether the reader gave the exit password.
  virtual bool AskExitPassword();

  // ---- Main loop ----
  virtual void ExpireCoverWindow(std::uint32_t now);
  virtual void CheckIdleTimer(std::uint32_t now);
  virtual void EvictPageBody();
  virtual void UpdateResourceBudget();
  // Whether a resource was preloaded (the next pass then starts at once).
  virtual bool PreloadOneResource();
  // The search library's message filter; true when it took the message.
  virtual bool FilterSearchMessage(const plat::MSG& msg);

  // ---- Shutdown ----
  // The page instance leaves the view (its exit transition runs).
  virtual void LeavePage(KSTRunView& view);
  virtual void RemovePublicationFonts();
  virtual void DeleteCoverWindow();
  virtual void DeletePrinterDialog();
  virtual void DeleteSoundManager();
  virtual void DeleteResourceManager();
  virtual void ReleaseLibraries();

  // The view the player shows pages in: a KSTPlayerView with its main
  // window made (owned by `owner`, of `style`) and initialised, and its
  // title set when `title` is not null. Null when the window cannot be made.
  virtual std::unique_ptr<KSTRunView> MakePlayerView(const KSTObjectCode& code, plat::HWND owner,
                                                     std::uint32_t style, const char* title);

  KSTRecursiveObjectContainer* GetPublicationTree() override;
  KSTActionReceiver* GetPublicationReceiver() override;

  // The views close, each page leaving its view first.
  void CloseAllViews();
  bool LoadPublication();
  void SetPublicationFileRef(std::unique_ptr<KSTPublicationFileRef> ref) { mPublicationFileRef = std::move(ref); }

  KSTPlayerPageManager mPageManager;
  KSTFXManager mFXManager;
  // Views closed from their own window's message, deleted later.
  std::vector<std::unique_ptr<KSTRunView>> mClosedViews;

 private:
  // Start-up up to the main loop: where the run goes next, with the exit
  // status when it ends there.
  enum class After { MainLoop, Shutdown, Return };
  After StartUp(const char* commandLine, KSTPublicationFileLock& lock, int& status);
  void Shutdown();
  void DeleteOwnedParts();
  void ShowMissingPublication();
  bool MessageWaiting();

  std::unique_ptr<KSTFileObject> mPublicationObject;  // owns the publication
  KSTPlayerPublication* mPublication = nullptr;
  plat::HINSTANCE mInstance;
  std::unique_ptr<KSTPlayerFileManager> mFileManager;
  std::unique_ptr<KSTPublicationFileRef> mPublicationFileRef;
  std::int32_t mTrueColour = 1;
  std::int32_t mPrinting = 0;
  bool mDisplayModeChanged = false;
  bool mInternetAsked = false;
  bool mInternetAnswer = false;
  bool mHaveSecondMark = false;
  std::uint32_t mLastSecondMark = 0;
};
