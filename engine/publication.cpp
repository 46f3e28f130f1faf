/*
 * Reads a publication from its file and answers for it: which page follows or precedes another,
 * how the main window is placed and whether a password opens a chapter. KSTLoadPlayerPublication
 * creates the object that the first coded folder names and has it read the colour depth, three
 * keyless child records and then the chapters. Page bodies come later, through ReadPageBody, when
 * the page manager asks for one.
 */
#include "engine/publication.h"

#include <cctype>
#include <cstring>

#include "display/kst_palette.h"
#include "engine/page.h"
#include "foundation/class_registry.h"
#include "foundation/exceptions.h"
#include "kstfile/compiled_file.h"
#include "kstfile/kst_file.h"
#include "platform/gdi/gdi.h"
#include "platform/window/paint.h"

namespace {

// Shared by the whole process. KSTPlayerPublication::Read sets it before it reads the chapters, so
// code that runs while they are read already sees the new value.
std::uint16_t gCharacterSet = 0;

// Texts compare without regard to the case of ASCII letters.
bool EqualsNoCase(const ZpString& a, const char* b) {
  const char* s = a.CStr();
  // A null text counts as an empty one.
  if (b == nullptr) b = "";
  for (; *s != '\0' && *b != '\0'; ++s, ++b) {
    // tolower takes values from 0 to 255, while a plain char with its high bit set may be
    // negative; hence the casts.
    if (std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  // Both texts must end together: "abc" against "abcd" leaves the loop with a letter over and is
  // not equal.
  return *s == '\0' && *b == '\0';
}

// Opens the next keyless child record with its data for the length of a
// call, closing it also when the call throws.
template <class F>
void InChildRecord(KSTFile& file, bool cache, F read) {
  file.OpenFolder(nullptr, 0, false, cache, true);
  try {
    read();
  } catch (...) {
    file.CloseFolder();
    throw;
  }
  file.CloseFolder();
}

// A cursor that the record lacks, or that is cut short, is no cursor.
void ReadCursor(KSTFile& file, KSTExternalResourceIdentifier& cursor) {
  try {
    cursor.Read(file);
  } catch (const KSTFileNonFatalException&) {
    // A failed read may have filled part of the identifier, so a fresh one replaces it. Errors
    // that are not of the non-fatal kind go on to the caller.
    cursor = KSTExternalResourceIdentifier();
  }
}

}  // namespace

std::uint16_t KSTGetPublicationCharacterSet() { return gCharacterSet; }
void KSTSetPublicationCharacterSet(std::uint16_t characterSet) { gCharacterSet = characterSet; }

bool KSTScreenIsPaletteDevice() {
  // The null window handle asks for the device context of the screen, which has to be released
  // again once the capability is read.
  plat::HDC dc = plat::GetDC(plat::HWND{});
  if (!dc) return false;
  const bool palette = (plat::GetDeviceCaps(dc, plat::RASTERCAPS) & plat::RC_PALETTE) != 0;
  plat::ReleaseDC(plat::HWND{}, dc);
  return palette;
}

// ---------------------------------------------------------------------------
// Passwords

void KSTPasswordList::Read(KSTFile& file) {
  mPasswords.clear();
  std::uint16_t count = 0;
  KSTReadOptional([&] { count = file.ReadU16(); });
  // The count is outside input: never more entries than bytes to hold them.
  if (count > file.GetDataLeft()) throw KSTFileCorruptFileException();
  // The check above bounds this: a count of 60000 with 200 bytes left is refused before any memory
  // is reserved.
  mPasswords.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Password& p = mPasswords.emplace_back();
    p.text.Read(file);
    // The chapter list has no count. A zero code ends it, and a record that breaks off does the
    // same, since the failed read leaves the code zero.
    for (;;) {
      KSTObjectCode code = KSTObjectCode::Zero();
      try {
        code = file.ReadCode();
      } catch (const KSTFileNonFatalException&) {
        code = KSTObjectCode::Zero();
      }
      if (code.IsZero()) break;
      p.chapters.push_back(code);
    }
  }
}

const KSTPasswordList::Password* KSTPasswordList::Find(const char* text) const {
  for (const Password& p : mPasswords) {
    if (EqualsNoCase(p.text.GetString(), text)) return &p;
  }
  return nullptr;
}

bool KSTPasswordList::Check(const char* text, const KSTObjectCode& chapter) const {
  // Find stops at the first match, so when a password is listed twice only the chapters of its
  // first entry count.
  const Password* p = Find(text);
  if (p == nullptr) return false;
  for (const KSTObjectCode& code : p->chapters) {
    if (code == chapter) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Properties record

void KSTPublication::KSTPublicationProperties::Read(KSTFile& file) {
  // Every field is read on its own: once the record has ended, each later
  // read fails the same way and the field keeps its default.
  *this = KSTPublicationProperties();
  // The flags start from 0 whatever a new record gives them, and stay 0 when the field is missing.
  flags = 0;
  KSTReadOptional([&] { caption = file.ReadU8(); });
  KSTReadOptional([&] { title.Read(file); });
  KSTReadOptional([&] { borderKind = file.ReadI32(); });
  KSTReadOptional([&] { xPosition = file.ReadI32(); });
  KSTReadOptional([&] { yPosition = file.ReadI32(); });
  KSTReadOptional([&] { width = file.ReadI32(); });
  KSTReadOptional([&] { height = file.ReadI32(); });
  KSTReadOptional([&] { changeDisplayMode = file.ReadU8(); });
  KSTReadOptional([&] { fullScreen = file.ReadU8(); });
  KSTReadOptional([&] { windowStyle = file.ReadU32(); });
  KSTReadOptional([&] { flags = file.ReadU32(); });
  KSTReadOptional([&] { idleSeconds = file.ReadI32(); });
  KSTReadOptional([&] { idlePage = file.ReadCode(); });
  KSTReadOptional([&] { exitPage = file.ReadCode(); });
  KSTReadOptional([&] { exitPageSeconds = file.ReadI32(); });
  KSTReadOptional([&] { exitPassword.Read(file); });
  KSTReadOptional([&] { displayMode = file.ReadU8(); });
  // The cursors are child records of this one.
  ReadCursor(file, defaultCursor);
  ReadCursor(file, pageChangeCursor);
  KSTReadOptional([&] { backgroundColour = file.ReadU32(); });
  KSTReadOptional([&] { characterSet = file.ReadU16(); });
  KSTReadOptional([&] { hasPasswords = file.ReadU8(); });
  if (hasPasswords) {
    // The list is read outside KSTReadOptional, so a corrupt count goes up to the caller instead
    // of leaving a default behind.
    passwords.Read(file);
    KSTReadOptional([&] { refusedPasswordPage = file.ReadCode(); });
    KSTReadOptional([&] { passwordPromptMode = file.ReadU8(); });
  }
}

std::unique_ptr<KSTObjectProperties> KSTPublication::KSTPublicationProperties::Clone() const {
  return std::make_unique<KSTPublicationProperties>(*this);
}

void KSTPublication::KSTPublicationProperties::CopyFrom(const KSTObjectProperties& other) {
  if (const auto* o = dynamic_cast<const KSTPublicationProperties*>(&other)) {
    if (o != this) *this = *o;
  }
}

// ---------------------------------------------------------------------------
// Publication

KSTPublication::KSTPublication(KSTClassCode classCode, std::int32_t instance)
    : KSTActionReceiver(classCode, instance) {
  Lock();
  Register();
}

KSTPublication::~KSTPublication() {
  // The steps mirror the constructor: the registration ends while the chapters still exist, and
  // the lock taken there is released last.
  Unregister();
  while (KSTRecursiveObjectContainer* child = GetBottomChild()) {
    Remove(child, false);
    delete child;
  }
  Unlock();
}

bool KSTPublication::CanContain(KSTClassCode classCode, std::int32_t /*instance*/) const {
  return classCode == KSTMakeClassCode(0, 2);
}

KSTPage* KSTPublication::FindPage(const KSTObjectCode& code) const {
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    if (const KSTChapter* chapter = KSTAsChapter(n)) {
      if (KSTPage* page = chapter->FindPage(code)) return page;
    }
  }
  return nullptr;
}

KSTPage* KSTPublication::NextPage(const KSTObjectCode& code) const {
  // From the bottom, as the page list is walked; the first page with the
  // code decides.
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    const KSTChapter* chapter = KSTAsChapter(n);
    if (chapter == nullptr) continue;
    KSTPage* page = chapter->FindPage(code);
    if (page == nullptr) continue;
    // Within a chapter the next sibling is the next page; only the chapter's last page goes on to
    // the loop below.
    if (KSTRecursiveObjectContainer* next = page->GetNextSibling()) return KSTAsPage(next);
    for (KSTRecursiveObjectContainer* c = n->GetNextSibling(); c != nullptr; c = c->GetNextSibling()) {
      // The nearest following chapter decides. With chapter A holding a1 and a2, and B holding b1,
      // a2 is followed by b1, and b1 by null.
      if (KSTAsChapter(c) != nullptr) return KSTAsPage(c->GetBottomChild());
    }
    return nullptr;
  }
  return nullptr;
}

KSTPage* KSTPublication::PreviousPage(const KSTObjectCode& code) const {
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    const KSTChapter* chapter = KSTAsChapter(n);
    if (chapter == nullptr) continue;
    KSTPage* page = chapter->FindPage(code);
    if (page == nullptr) continue;
    if (KSTRecursiveObjectContainer* previous = page->GetPreviousSibling()) return KSTAsPage(previous);
    for (KSTRecursiveObjectContainer* c = n->GetPreviousSibling(); c != nullptr; c = c->GetPreviousSibling()) {
      // The earlier chapter is entered from its top, so with the pages a1, a2 in one chapter and
      // b1 in the next, the page before b1 is a2, not a1.
      if (KSTAsChapter(c) != nullptr) return KSTAsPage(c->GetTopChild());
    }
    return nullptr;
  }
  return nullptr;
}

KSTObjectCode KSTPublication::FindFirstPage() const {
  for (KSTRecursiveObjectContainer* n = GetBottomChild(); n != nullptr; n = n->GetNextSibling()) {
    if (const KSTChapter* chapter = KSTAsChapter(n)) {
      // A chapter that has no first page is passed over; if none has one, the answer is the zero
      // code.
      if (const KSTPage* page = chapter->GetFirstPage()) return page->GetCode();
    }
  }
  return KSTObjectCode::Zero();
}

KSTObjectCode KSTPublication::GetFirstChapterCode() const {
  // Only the bottom child is looked at: when it is not a chapter, or there is none, the answer is
  // the zero code.
  const KSTChapter* chapter = KSTAsChapter(GetBottomChild());
  return chapter != nullptr ? chapter->GetCode() : KSTObjectCode::Zero();
}

bool KSTPublication::GetWindowRect(KSTWindowPlacement& out, const KSTWindowMetrics& metrics) const {
  const KSTPublicationProperties& p = GetPublicationProperties();
  // Full screen takes the whole screen and ignores the stored position and size.
  if (p.fullScreen) {
    out = {0, 0, metrics.screenWidth, metrics.screenHeight};
    return true;
  }
  KSTWindowShape shape;
  shape.caption = p.caption != 0;
  shape.borderKind = p.borderKind;
  // The stored position is passed on as percentages and the stored size as that of the client
  // area; KSTPlaceWindow works out the window from them.
  shape.xPercent = p.xPosition;
  shape.yPercent = p.yPosition;
  shape.clientWidth = p.width;
  shape.clientHeight = p.height;
  shape.frameHeightForKind1 = false;
  out = KSTPlaceWindow(shape, metrics);
  return true;
}

std::uint32_t KSTPublication::GetMainWindowStyle() const {
  const KSTPublicationProperties& p = GetPublicationProperties();
  return p.fullScreen ? 0 : p.windowStyle;
}

const ZpString& KSTPublication::GetMainWindowTitle(bool* caption) const {
  const KSTPublicationProperties& p = GetPublicationProperties();
  if (caption != nullptr) *caption = p.caption != 0;
  return p.title.GetString();
}

bool KSTPublication::CheckChapterPassword(const KSTObjectCode& chapter) {
  const KSTPublicationProperties& p = GetPublicationProperties();
  if (!p.hasPasswords) return true;
  // The password accepted earlier is tried first, so the reader is not asked again for another
  // chapter that it opens. Without a match, only prompt mode 1 asks.
  if (p.passwords.Check(GetAcceptedPassword().CStr(), chapter)) return true;
  if (p.passwordPromptMode != 1) return false;
  const ZpString entered = AskPassword();
  if (entered.GetLength() == 0 || !p.passwords.Check(entered.CStr(), chapter)) return false;
  // The entry is kept only once it has opened this chapter; an empty or wrong one leaves the
  // accepted password as it was.
  AcceptPassword(entered);
  return true;
}

void KSTPublication::ReadPageBody(KSTFile& file, KSTPage& page) {
  KSTChapter* chapter = KSTAsChapter(page.GetParent());
  if (chapter == nullptr) return;
  KSTFileRecordScope scope(file);
  // The caller must have the top folder open, as EnsureLoaded does: this folder is opened inside
  // it, and the chapter continues from here.
  scope.Open(GetCode(), 4, false, false, true);
  chapter->ReadPageBody(file, page);
  scope.Close();
}

bool KSTPublication::ReceiveAction(KSTObjectAction& action, KSTActionContext& context) {
  // The launch manager is asked first; the bookmarks see only what it did not take.
  if (mLaunchManager != nullptr && mLaunchManager->ReceiveAction(action, context)) return true;
  return mBookmarks != nullptr && mBookmarks->ReceiveAction(action, context);
}

// ---------------------------------------------------------------------------
// Player publication

KSTPlayerPublication::KSTPlayerPublication() : KSTPublication(KSTMakeClassCode(0, 1), 0) {}

KSTPlayerPublication::~KSTPlayerPublication() = default;

void KSTPlayerPublication::Read(KSTFile& file) {
  mPalette.reset();
  KSTFileRecordScope scope(file);
  scope.Open(GetCode(), 4, false, true, true);

  mColourDepth = 24;
  KSTReadOptional([&] { mColourDepth = file.ReadI32(); });
  // The palette of an 8-bit publication follows the depth in the record, so it is read at this
  // point. At other depths a default palette is made, and only for a palette screen.
  if (mColourDepth == 8) {
    auto palette = std::make_unique<KSTPalette>();
    palette->Read(file);
    mPalette = std::move(palette);
  } else if (KSTScreenIsPaletteDevice()) {
    auto palette = std::make_unique<KSTPalette>();
    palette->SetDefault();
    mPalette = std::move(palette);
  }

  mSearchDictionary.clear();
  // Keyless records are told apart by position alone, so the dictionary, the container byte and
  // the properties must be opened in this order, even when one of them is empty.
  InChildRecord(file, true, [&] {
    std::uint32_t size = 0;
    KSTReadOptional([&] { size = file.ReadU32(); });
    // This leaves only the lambda; InChildRecord still closes the folder and the reading goes on.
    if (size == 0) return;
    // Outside input: a size the record cannot back is corrupt, and nothing
    // is allocated for it.
    if (size > file.GetDataLeft()) throw KSTFileCorruptFileException();
    std::vector<std::uint8_t> bytes(size);
    file.ReadExact(bytes.data(), size);
    // The bytes are moved in only when all have been read, so a failed read leaves the dictionary
    // empty.
    mSearchDictionary = std::move(bytes);
  });

  mOleContainerWanted = false;
  InChildRecord(file, true, [&] {
    std::uint8_t wanted = 0;
    KSTReadOptional([&] { wanted = file.ReadU8(); });
    mOleContainerWanted = wanted != 0;
  });

  InChildRecord(file, false, [&] { mProperties.Read(file); });
  KSTSetPublicationCharacterSet(mProperties.characterSet);

  // The chapters: every child folder keyed by an object code, in file
  // order; one that cannot be read is skipped and counted.
  ReadChildren(file);
  scope.Close();
}

// ---------------------------------------------------------------------------
// Start-up reading

std::unique_ptr<KSTPlayerPublication> KSTLoadPlayerPublication(KSTFile& file) {
  try {
    KSTFileRecordScope top(file);
    top.Open(KSTObjectCode::Zero(), 4, false, false, true);
    KSTObjectCode key = KSTObjectCode::Zero();
    if (!file.GetFirstChildCode(key, 4)) return nullptr;
    // The class part of the folder's key decides what is created. The object must be a file object
    // to be read at all, and after reading it must also prove to be a player publication.
    std::unique_ptr<KSTCodedObject> made = KSTClassRegistry::Instance().Create(key.GetClassCode(), -1);
    auto* object = dynamic_cast<KSTFileObject*>(made.get());
    if (object == nullptr) return nullptr;
    object->Read(file);
    if (!object->Validate()) return nullptr;
    auto* publication = dynamic_cast<KSTPlayerPublication*>(made.get());
    if (publication == nullptr) return nullptr;
    top.Close();
    // Until here made owns the object, so each earlier return or throw destroys it. The new
    // pointer takes over the same object under its own type.
    made.release();
    return std::unique_ptr<KSTPlayerPublication>(publication);
  } catch (const KSTFileException&) {
    return nullptr;
  }
}
