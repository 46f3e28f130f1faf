#pragma once
// The root of the publication tree: the chapters, the publication-wide
// settings (main window, flags, idle and exit pages, cursors, passwords,
// character set) and the palette. Actions addressed to group 0, class id 1
// go to the publication, which offers them to its launch manager and then
// to its bookmarks.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/chapter.h"
#include "engine/object_tree.h"
#include "foundation/resource_identifier.h"
#include "foundation/zp_string.h"

class KSTFile;
class KSTPage;
class KSTPalette;

// The chapter passwords: each opens the chapters whose codes it lists.
class KSTPasswordList {
 public:
  struct Password {
    KSTString text;
    std::vector<KSTObjectCode> chapters;  // in file order, without the ending zero code
  };

  // Replaces the contents by the stored ones, read from the open data item:
  // a 16-bit count (0 when the record ends first), then each password's
  // text and its chapter codes up to the all-zero code; a code missing at
  // the end of the record ends that password's list. A count beyond the
  // bytes left in the record is a corrupt record.
  void Read(KSTFile& file);
  void CopyFrom(const KSTPasswordList& other) { mPasswords = other.mPasswords; }

  // The first entry whose text equals the text without regard to case (an
  // empty entry matches only the empty text), or null.
  const Password* Find(const char* text) const;
  // Whether the entry for the text lists the chapter (all eight bytes).
  bool Check(const char* text, const KSTObjectCode& chapter) const;

  const std::vector<Password>& GetPasswords() const { return mPasswords; }
  std::vector<Password>& GetPasswords() { return mPasswords; }

 private:
  std::vector<Password> mPasswords;
};

class KSTPublication : public KSTRecursiveObjectContainer, public KSTActionReceiver {
 public:
  // Bits of the properties' flags.
  enum : std::uint32_t {
    kFlagIdleTimer = 0x1,
    kFlagIdleExits = 0x2,
    kFlagExitPage = 0x4,
    kFlagEscapeExits = 0x10,
    kFlagCloseExits = 0x20,
    kFlagExitPassword = 0x40,
    kFlagMultipleBookmarks = 0x100,
    kFlagTopmost = 0x200,
    kFlagEdgeScroll = 0x400,
  };

  class KSTPublicationProperties : public KSTObjectProperties {
   public:
    KSTPublicationProperties() = default;
    KSTPublicationProperties(const KSTPublicationProperties&) = default;
    KSTPublicationProperties& operator=(const KSTPublicationProperties&) = default;

    // From the open data item of the properties record and, for the two
    // cursors, its keyless children. Every field that the record no longer
    // holds takes its default: the values below, except that missing flags
    // read as 0; a missing text reads as empty and a missing cursor as an
    // empty identifier.
    void Read(KSTFile& file) override;
    std::unique_ptr<KSTObjectProperties> Clone() const override;
    void CopyFrom(const KSTObjectProperties& other) override;

    std::uint8_t fullScreen = 1;
    std::uint8_t caption = 1;
    std::uint8_t changeDisplayMode = 0;
    std::int32_t borderKind = 1;
    std::int32_t xPosition = 0;
    std::int32_t yPosition = 0;
    std::int32_t width = 640;
    std::int32_t height = 480;
    KSTString title;
    std::uint32_t windowStyle = 0xCB0000;
    std::uint32_t flags = 0x30;
    std::int32_t idleSeconds = 600;
    KSTObjectCode idlePage = KSTObjectCode::Zero();
    KSTObjectCode exitPage = KSTObjectCode::Zero();
    std::int32_t exitPageSeconds = 30;
    // The author's exit password, stored in the clear in the file.
    KSTString exitPassword;
    KSTExternalResourceIdentifier defaultCursor;
    KSTExternalResourceIdentifier pageChangeCursor;
    std::uint8_t displayMode = 0;
    std::uint32_t backgroundColour = 0;
    std::uint16_t characterSet = 0;
    std::uint8_t hasPasswords = 0;
    KSTPasswordList passwords;
    KSTObjectCode refusedPasswordPage = KSTObjectCode::Zero();
    std::uint8_t passwordPromptMode = 1;
  };

  // Takes one lock on its child list and registers as a receiver.
  KSTPublication(KSTClassCode classCode, std::int32_t instance);
  KSTPublication(const KSTPublication&) = delete;
  KSTPublication& operator=(const KSTPublication&) = delete;
  // Leaves the receiver table, deletes the chapters, gives the lock back.
  ~KSTPublication() override;

  bool CanContain(KSTClassCode classCode, std::int32_t instance) const override;
  KSTObjectProperties* GetProperties() override { return &GetPublicationProperties(); }

  // Pages by code across the chapters, chapter after chapter.
  virtual KSTPage* FindPage(const KSTObjectCode& code) const;
  // Whether the receiver part's class id is 1.
  virtual bool IsValid() const { return GetCode().classId == 1; }
  virtual std::int32_t GetColourDepth() const = 0;
  virtual KSTPalette* GetPalette() const = 0;
  virtual bool CheckChapterPassword(const KSTObjectCode& chapter);
  virtual KSTPublicationProperties& GetPublicationProperties() = 0;
  const KSTPublicationProperties& GetPublicationProperties() const {
    return const_cast<KSTPublication*>(this)->GetPublicationProperties();
  }

  // The page after (before) the page with the code: the next child of its
  // chapter, or the first (last) child of the next (previous) chapter;
  // null unless that child is a page.
  KSTPage* NextPage(const KSTObjectCode& page) const;
  KSTPage* PreviousPage(const KSTObjectCode& page) const;
  // The first page of the first chapter that holds one; the zero code when
  // none does.
  KSTObjectCode FindFirstPage() const;
  KSTObjectCode GetFirstChapterCode() const;

  // The main window: in full screen the screen; otherwise placed by the
  // properties (as KSTPlaceWindow).
  bool GetWindowRect(KSTWindowPlacement& out) const { return GetWindowRect(out, KSTWindowMetrics::FromSystem()); }
  bool GetWindowRect(KSTWindowPlacement& out, const KSTWindowMetrics& metrics) const;
  // 0 in full screen, else the stored style.
  std::uint32_t GetMainWindowStyle() const;
  // The title, and in `caption` whether the window has a caption.
  const ZpString& GetMainWindowTitle(bool* caption) const;
  std::uint32_t GetBackgroundColour() const { return GetPublicationProperties().backgroundColour; }
  bool IsMultipleBookmarks() const { return HasFlag(kFlagMultipleBookmarks); }
  bool IsEscapeEnabled() const { return HasFlag(kFlagEscapeExits); }
  bool IsCloseEnabled() const { return HasFlag(kFlagCloseExits); }
  bool IsTopmost() const { return HasFlag(kFlagTopmost); }
  bool IsFullScreenFlag10() const { return GetPublicationProperties().fullScreen && HasFlag(kFlagEdgeScroll); }
  KSTObjectCode GetRefusedPasswordPage() const { return GetPublicationProperties().refusedPasswordPage; }

  // Reads the objects of a page of this publication. The file stands in the
  // top folder that holds the publication's folder.
  void ReadPageBody(KSTFile& file, KSTPage& page);

  // Offered to the launch manager, then to the bookmarks.
  bool ReceiveAction(KSTObjectAction& action, KSTActionContext& context) override;

  // The publication file's path, copied in by the start-up.
  void SetPath(const char* path) { mPath.GetString().Assign(path); }
  const ZpString& GetPath() const { return mPath.GetString(); }

 protected:
  bool HasFlag(std::uint32_t bit) const { return (GetPublicationProperties().flags & bit) != 0; }

  // The chapter password last accepted (the variable "CHAPTER_PASSWORD"),
  // the password dialog (empty when the reader cancels) and the acceptance
  // of a new one. None of them is there yet: no password has been
  // accepted, the dialog answers as if cancelled, and so a chapter that
  // needs a password is not entered.
  virtual ZpString GetAcceptedPassword() { return ZpString(); }
  virtual ZpString AskPassword() { return ZpString(); }
  virtual void AcceptPassword(const ZpString& /*text*/) {}

  KSTString mPath;
  // The launch manager and the bookmarks, which take the publication's
  // actions; not made until their classes exist, and then no action is
  // consumed.
  std::unique_ptr<KSTActionReceiver> mLaunchManager;
  std::unique_ptr<KSTActionReceiver> mBookmarks;
};

class KSTPlayerPublication : public KSTPublication {
 public:
  // Always the code (0,1,0), whatever the stored key says.
  KSTPlayerPublication();
  KSTPlayerPublication(KSTClassCode /*classCode*/, std::int32_t /*instance*/) : KSTPlayerPublication() {}
  ~KSTPlayerPublication() override;

  // Reads the whole publication except the page bodies: the file stands in
  // the top folder that holds the publication's folder.
  void Read(KSTFile& file) override;
  bool Validate() override { return true; }
  bool IsValid() const override { return true; }

  std::int32_t GetColourDepth() const override { return mColourDepth; }
  KSTPalette* GetPalette() const override { return mPalette.get(); }
  KSTPublicationProperties& GetPublicationProperties() override { return mProperties; }

  // What the reading found for the application: the search dictionary
  // (empty for none; taken once) and whether the OLE container is wanted.
  std::vector<std::uint8_t> TakeSearchDictionary() { return std::move(mSearchDictionary); }
  const std::vector<std::uint8_t>& GetSearchDictionary() const { return mSearchDictionary; }
  bool IsOleContainerWanted() const { return mOleContainerWanted; }

 private:
  KSTPublicationProperties mProperties;
  std::int32_t mColourDepth = 24;
  std::unique_ptr<KSTPalette> mPalette;
  std::vector<std::uint8_t> mSearchDictionary;
  bool mOleContainerWanted = false;
};

// The publication's character set, kept for the whole program once the
// publication is read (the rich-text fonts ask for it).
std::uint16_t KSTGetPublicationCharacterSet();
void KSTSetPublicationCharacterSet(std::uint16_t characterSet);

// Whether the screen is a palette device.
bool KSTScreenIsPaletteDevice();

// The start-up's reading of the publication: with the file open and no
// folder open, opens top folder 0, makes the root object from its first
// child's class code through the class registry, reads and validates it.
// Null when the root is missing, cannot be read (any file exception),
// refuses itself or is not the player's publication; the caller then shows
// "Cannot find publication file!!".
std::unique_ptr<KSTPlayerPublication> KSTLoadPlayerPublication(KSTFile& file);
