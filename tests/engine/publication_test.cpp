/*
 * Checks how a stored publication is read and how the loaded object then answers for its
 * properties, passwords, palette, chapters, pages and actions. Record builders describe the
 * folders, a writer turns them into a publication file, and KSTLoadPlayerPublication reads it
 * back, so expected values can be traced to the numbers a test wrote. One fixture registers the
 * stored classes and resets the screen format, and a second one derived from it builds chapter
 * trees. Small subclasses supply passwords, watch the routing of actions or give a page something
 * to hold. The screen format and the publication character set are not held by the tests'
 * publications, so they outlast a single load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/kst_palette.h"
#include "engine/actions.h"
#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "platform/gdi/gdi.h"
#include "tests/support/object_tree.h"
#include "tests/support/opened_publication.h"
#include "tests/support/publication_records.h"
#include "tests/support/recording_app.h"

namespace {

using kst_test::ChapterFolder;
using kst_test::ChapterPropertiesRecord;
using kst_test::Folder;
using kst_test::ObjectCode;
using kst_test::PasswordRecord;
using kst_test::PublicationField;
using kst_test::PublicationPropertiesRecord;
using kst_test::PublicationRecord;
using kst_test::RecordBuilder;
using kst_test::RecordFolder;
using Properties = KSTPublication::KSTPublicationProperties;

// No stored class lives in group 9.
constexpr std::int16_t kObjectGroup = 9;

// Builds a code in the engine's type, for comparing with what a load returned and for asking the
// publication. Stored below makes the same triple in the type the record writers take, so what is
// written as Stored(0, 4, 7) is expected back as Code(0, 4, 7).
constexpr KSTObjectCode Code(std::int16_t g, std::int16_t c, std::int32_t i) { return {g, c, i}; }
constexpr ObjectCode Stored(std::int16_t g, std::int16_t c, std::int32_t i) { return {g, c, i}; }

// Base fixture: its helpers go through a complete write, open and load, so a test about one field
// also depends on the surrounding folders being well formed.
class PublicationRead : public ::testing::Test {
 protected:
  // gtest calls this once per suite, and PublicationTree inherits it, so a full run registers the
  // classes for both suites. It has to come before a load, because the reader makes its objects
  // from the class codes stored in the file.
  static void SetUpTestSuite() { KSTRegisterAllClasses(KSTClassRegistry::Instance()); }
  // The palette a load ends up with depends on the display depth, and one test switches to 8 bits.
  // Resetting on both sides of a test also covers a failed ASSERT, which leaves the test body
  // early, before it could restore anything itself.
  void SetUp() override { plat::SetScreenFormat(1024, 768, 32); }
  void TearDown() override { plat::SetScreenFormat(1024, 768, 32); }

  // Reads the publication the way the start-up does; null when that fails.
  static std::unique_ptr<KSTPlayerPublication> Load(const kst_test::PublicationWriter& writer,
                                                    std::int32_t* skipped = nullptr) {
    // The opened file ends with this call while the publication is handed on, so Load suits only
    // checks that need no further reading. A test that reads page bodies afterwards keeps its own
    // OpenedPublication alive.
    kst_test::OpenedPublication pub(writer);
    auto publication = KSTLoadPlayerPublication(pub.File());
    // This holds for failed loads as well: a read that stops halfway must still close the folders
    // it entered.
    EXPECT_EQ(pub.File().GetOpenDepth(), 0u);
    if (skipped != nullptr) *skipped = pub.File().GetSkippedObjects();
    return publication;
  }

  // Wraps a properties folder in the smallest publication that loads. The order of the children
  // matters: after the depth come the dictionary record, here with size 0, then the OLE byte, then
  // the properties. Depth 24 is used because depth 8 would require a palette record ahead of them.
  static std::unique_ptr<KSTPlayerPublication> LoadProperties(const Folder& properties) {
    Folder publication = RecordFolder(0, 1, RecordBuilder().U32(24));
    publication.Child(kst_test::KeylessFolder(RecordBuilder().U32(0)));
    publication.Child(kst_test::KeylessFolder(RecordBuilder().U8(0)));
    publication.Child(properties);
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(std::move(publication));
    return Load(writer);
  }

  // A record whose every field differs from its default.
  static PublicationPropertiesRecord Changed() {
    PublicationPropertiesRecord p;
    p.caption = 0;
    p.title = "Atlas";
    p.borderKind = 0;
    p.xPosition = 25;
    p.yPosition = 75;
    p.width = 800;
    p.height = 600;
    p.changeDisplayMode = 1;
    p.fullScreen = 0;
    p.windowStyle = 0x10CF0000;
    // 0x745 is 0x400 + 0x200 + 0x100 + 0x40 + 0x4 + 0x1. It leaves both bits of the fresh record's
    // 0x30 clear, so neither a default that was kept nor one that was merged in could pass for the
    // stored value.
    p.flags = 0x745;
    p.idleSeconds = 90;
    p.idlePage = Stored(0, 4, 7);
    p.exitPage = Stored(0, 4, 8);
    // A negative number shows that the field keeps its sign through the read.
    p.exitPageSeconds = -1;
    p.exitPassword = "Bye";
    p.displayMode = 2;
    p.defaultCursor = kst_test::ResourceIdentifierRecord{"arrow.cur", 1, 1};
    p.pageChangeCursor = kst_test::ResourceIdentifierRecord{"wait.cur", 2, 1};
    p.backgroundColour = 0x00336699;
    p.characterSet = 161;
    p.hasPasswords = 1;
    // The second entry has neither text nor chapters and must still count as a password, so the
    // tests expect a list of two.
    p.passwords = {PasswordRecord{"Open", {Stored(0, 2, 2), Stored(0, 2, 3)}}, PasswordRecord{"", {}}};
    p.refusedPasswordPage = Stored(0, 4, 9);
    p.promptMode = 0;
    return p;
  }
};

// ---------------------------------------------------------------------------
// Properties record

TEST_F(PublicationRead, EveryPropertiesField) {
  auto publication = LoadProperties(Changed().Build());
  ASSERT_NE(publication, nullptr);
  const Properties& p = publication->GetPublicationProperties();
  EXPECT_EQ(p.caption, 0);
  EXPECT_TRUE(p.title.GetString().Equals("Atlas"));
  EXPECT_EQ(p.borderKind, 0);
  EXPECT_EQ(p.xPosition, 25);
  EXPECT_EQ(p.yPosition, 75);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
  EXPECT_EQ(p.changeDisplayMode, 1);
  EXPECT_EQ(p.fullScreen, 0);
  EXPECT_EQ(p.windowStyle, 0x10CF0000u);
  EXPECT_EQ(p.flags, 0x745u);
  EXPECT_EQ(p.idleSeconds, 90);
  EXPECT_EQ(p.idlePage, Code(0, 4, 7));
  EXPECT_EQ(p.exitPage, Code(0, 4, 8));
  EXPECT_EQ(p.exitPageSeconds, -1);
  EXPECT_TRUE(p.exitPassword.GetString().Equals("Bye"));
  EXPECT_EQ(p.displayMode, 2);
  EXPECT_TRUE(p.defaultCursor.GetPath().Equals("arrow.cur"));
  EXPECT_EQ(p.defaultCursor.GetLocation(), 1);
  EXPECT_TRUE(p.pageChangeCursor.GetPath().Equals("wait.cur"));
  EXPECT_EQ(p.pageChangeCursor.GetLocation(), 2);
  EXPECT_EQ(p.backgroundColour, 0x00336699u);
  EXPECT_EQ(p.characterSet, 161);
  EXPECT_EQ(p.hasPasswords, 1);
  ASSERT_EQ(p.passwords.GetPasswords().size(), 2u);
  EXPECT_EQ(p.passwords.GetPasswords()[0].chapters, (std::vector<KSTObjectCode>{Code(0, 2, 2), Code(0, 2, 3)}));
  EXPECT_EQ(p.refusedPasswordPage, Code(0, 4, 9));
  EXPECT_EQ(p.passwordPromptMode, 0);
  // The accessors read the same fields.
  EXPECT_EQ(publication->GetBackgroundColour(), 0x00336699u);
  // These accessors take their answers from the flags word 0x745 read above, some of them together
  // with another field, so a change to a flag test in the publication shows up here even if the
  // raw field still matches.
  EXPECT_TRUE(publication->IsMultipleBookmarks());
  EXPECT_FALSE(publication->IsEscapeEnabled());
  EXPECT_FALSE(publication->IsCloseEnabled());
  EXPECT_TRUE(publication->IsTopmost());
  EXPECT_FALSE(publication->IsFullScreenFlag10());  // 0x400 without full screen
  EXPECT_EQ(publication->GetRefusedPasswordPage(), Code(0, 4, 9));
  EXPECT_EQ(publication->GetMainWindowStyle(), 0x10CF0000u);
  // The character set is asked for through a free function, without naming a publication. Loading
  // has to publish the value there in addition to storing it in the record.
  EXPECT_EQ(KSTGetPublicationCharacterSet(), 161);
}

// Goes through both ways of copying, Clone and CopyFrom, one after the other, so a member
// forgotten in either of them is lost from the final copy.
TEST_F(PublicationRead, CopiesOfTheRecordAreWhole) {
  auto publication = LoadProperties(Changed().Build());
  ASSERT_NE(publication, nullptr);
  const Properties& read = publication->GetPublicationProperties();
  std::unique_ptr<KSTObjectProperties> clone = read.Clone();
  Properties copy;
  copy.CopyFrom(*clone);
  // The source is destroyed before the copy is looked at. Texts, cursors and the password list
  // must therefore belong to the copy and not point into the clone.
  clone.reset();
  EXPECT_TRUE(copy.title.GetString().Equals("Atlas"));
  EXPECT_TRUE(copy.exitPassword.GetString().Equals("Bye"));
  EXPECT_TRUE(copy.pageChangeCursor.Equals(read.pageChangeCursor));
  EXPECT_EQ(copy.passwords.GetPasswords().size(), 2u);
  EXPECT_TRUE(copy.passwords.Check("open", Code(0, 2, 3)));
  EXPECT_EQ(copy.flags, 0x745u);
  // Another kind of record changes nothing.
  KSTChapter::KSTChapterProperties other;
  copy.CopyFrom(other);
  EXPECT_EQ(copy.width, 800);
}

TEST_F(PublicationRead, NewRecordAndStoredRecordWithoutFlags) {
  // A record made by the program starts with flags 0x30; a stored record
  // that lacks the field has none set, while the times keep their values.
  Properties fresh;
  EXPECT_EQ(fresh.flags, 0x30u);
  EXPECT_EQ(fresh.idleSeconds, 600);
  EXPECT_EQ(fresh.exitPageSeconds, 30);
  EXPECT_EQ(fresh.passwordPromptMode, 1);

  PublicationPropertiesRecord p = Changed();
  // Only the data of the properties record is cut, right after the window style. Build still
  // writes the cursors from p, since they are separate records, which is why the default cursor is
  // expected further down.
  auto publication = LoadProperties(p.Build(p.Data().Truncate(p.EndOf(PublicationField::WindowStyle))));
  ASSERT_NE(publication, nullptr);
  const Properties& read = publication->GetPublicationProperties();
  EXPECT_EQ(read.windowStyle, 0x10CF0000u);
  EXPECT_EQ(read.flags, 0u);
  EXPECT_EQ(read.idleSeconds, 600);
  EXPECT_EQ(read.idlePage, KSTObjectCode::Zero());
  EXPECT_EQ(read.exitPage, KSTObjectCode::Zero());
  EXPECT_EQ(read.exitPageSeconds, 30);
  // A missing text reads as empty: the record is still good.
  EXPECT_EQ(read.exitPassword.GetLength(), 0);
  EXPECT_FALSE(publication->IsEscapeEnabled());
  // The cursors are their own records and are still read.
  EXPECT_TRUE(read.defaultCursor.GetPath().Equals("arrow.cur"));
}

// Cut after each field in turn: what the record still holds is read, every
// later field takes its default.
TEST_F(PublicationRead, TruncatedAfterEachField) {
  const PublicationPropertiesRecord written = Changed();
  const Properties defaults;
  // Starts at -1 for a record with no data at all. The loop relies on PublicationField listing the
  // fields in stored order with PromptMode last; a field added behind it would not be covered
  // until this bound moves.
  for (int f = -1; f <= static_cast<int>(PublicationField::PromptMode); ++f) {
    SCOPED_TRACE("cut after field " + std::to_string(f));
    // EndOf gives the offset just past a field, so cutting there keeps that field whole and drops
    // everything after it.
    const std::size_t size = f < 0 ? 0 : written.EndOf(static_cast<PublicationField>(f));
    PublicationPropertiesRecord noCursors = written;
    // The cursors do not lie in the data being cut and would be read at any length. Leaving them
    // out lets their defaults be checked in every round.
    noCursors.defaultCursor.reset();
    noCursors.pageChangeCursor.reset();
    auto publication = LoadProperties(noCursors.Build(written.Data().Truncate(size)));
    ASSERT_NE(publication, nullptr);
    const Properties& p = publication->GetPublicationProperties();
    // True when the cut lies at or behind the field. With the cut after Width, for example,
    // has(Width) holds and 800 is expected, while has(Height) does not and the height falls back
    // to 480.
    auto has = [&](PublicationField field) { return f >= static_cast<int>(field); };
    EXPECT_EQ(p.caption, has(PublicationField::Caption) ? 0 : defaults.caption);
    EXPECT_EQ(p.title.GetLength(), has(PublicationField::Title) ? 5 : 0);
    EXPECT_EQ(p.borderKind, has(PublicationField::BorderKind) ? 0 : defaults.borderKind);
    EXPECT_EQ(p.xPosition, has(PublicationField::XPosition) ? 25 : 0);
    EXPECT_EQ(p.yPosition, has(PublicationField::YPosition) ? 75 : 0);
    EXPECT_EQ(p.width, has(PublicationField::Width) ? 800 : 640);
    EXPECT_EQ(p.height, has(PublicationField::Height) ? 600 : 480);
    EXPECT_EQ(p.changeDisplayMode, has(PublicationField::ChangeDisplayMode) ? 1 : 0);
    EXPECT_EQ(p.fullScreen, has(PublicationField::FullScreen) ? 0 : 1);
    EXPECT_EQ(p.windowStyle, has(PublicationField::WindowStyle) ? 0x10CF0000u : 0xCB0000u);
    // The fallback is 0 and not defaults.flags, which would be 0x30: a stored record without the
    // field has no flags set.
    EXPECT_EQ(p.flags, has(PublicationField::Flags) ? 0x745u : 0u);
    EXPECT_EQ(p.idleSeconds, has(PublicationField::IdleSeconds) ? 90 : 600);
    EXPECT_EQ(p.idlePage, has(PublicationField::IdlePage) ? Code(0, 4, 7) : KSTObjectCode::Zero());
    EXPECT_EQ(p.exitPage, has(PublicationField::ExitPage) ? Code(0, 4, 8) : KSTObjectCode::Zero());
    EXPECT_EQ(p.exitPageSeconds, has(PublicationField::ExitPageSeconds) ? -1 : 30);
    EXPECT_EQ(p.exitPassword.GetLength(), has(PublicationField::ExitPassword) ? 3 : 0);
    EXPECT_EQ(p.displayMode, has(PublicationField::DisplayMode) ? 2 : 0);
    EXPECT_EQ(p.defaultCursor.GetPath().GetLength(), 0);
    EXPECT_EQ(p.defaultCursor.GetKind(), 1);
    EXPECT_EQ(p.backgroundColour, has(PublicationField::BackgroundColour) ? 0x00336699u : 0u);
    EXPECT_EQ(p.characterSet, has(PublicationField::CharacterSet) ? 161 : 0);
    EXPECT_EQ(p.hasPasswords, has(PublicationField::HasPasswords) ? 1 : 0);
    EXPECT_EQ(p.passwords.GetPasswords().size(), has(PublicationField::Passwords) ? 2u : 0u);
    EXPECT_EQ(p.refusedPasswordPage,
              has(PublicationField::RefusedPasswordPage) ? Code(0, 4, 9) : KSTObjectCode::Zero());
    EXPECT_EQ(p.passwordPromptMode, has(PublicationField::PromptMode) ? 0 : 1);
  }
}

TEST_F(PublicationRead, MissingRecordsFailTheRead) {
  // The properties record itself, a palette that depth 8 asks for, the
  // dictionary and OLE records: without them the publication is not read.
  {
    // Depth, dictionary and OLE records are all in place here, so the missing properties folder is
    // the only reason left for the failure.
    Folder publication = RecordFolder(0, 1, RecordBuilder().U32(24));
    publication.Child(kst_test::KeylessFolder(RecordBuilder().U32(0)));
    publication.Child(kst_test::KeylessFolder(RecordBuilder().U8(0)));
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(std::move(publication));
    EXPECT_EQ(Load(writer), nullptr);
  }
  {
    PublicationRecord record;
    // Depth 8 makes the palette record compulsory. At depths 16 and 24 the same record loads
    // without one, as ColourDepthAndPalette shows.
    record.colourDepth = 8;
    record.writePalette = false;
    EXPECT_EQ(Load(record.Writer()), nullptr);
  }
  {
    // Stops right after the depth, so the reader finds no child folder where it expects the
    // dictionary.
    Folder publication = RecordFolder(0, 1, RecordBuilder().U32(24));
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(std::move(publication));
    EXPECT_EQ(Load(writer), nullptr);
  }
}

// A good publication is loaded first, to show that the failures below come from the root and not
// from the writer. Then the root is a chapter, is absent because the file has only a resource, or
// is a top folder without an object in it.
TEST_F(PublicationRead, RootMustBeThePlayersPublication) {
  EXPECT_NE(Load(PublicationRecord{}.Writer()), nullptr);
  {
    // Top folder 0 holds a chapter instead.
    kst_test::PublicationWriter writer;
    writer.TopFolder(0).Child(kst_test::RecordFolder(0, 2, RecordBuilder()));
    EXPECT_EQ(Load(writer), nullptr);
  }
  {
    kst_test::PublicationWriter writer;
    writer.Resource(1, {1, 2, 3});
    EXPECT_EQ(Load(writer), nullptr);
  }
  {
    kst_test::PublicationWriter writer;
    writer.TopFolder(0);
    EXPECT_EQ(Load(writer), nullptr);
  }
}

TEST_F(PublicationRead, TheCodeIsAlwaysThePublications) {
  // Instance -1 is passed on purpose: the constructor must end up with (0, 1, 0) whatever instance
  // it is given, because actions and lookups address the publication by that code. Of the two
  // classes asked about below, it accepts chapters (0, 2) as children but not pages (0, 4), which
  // belong inside a chapter.
  KSTPlayerPublication made(KSTMakeClassCode(0, 1), -1);
  EXPECT_EQ(made.GetCode(), Code(0, 1, 0));
  EXPECT_TRUE(made.IsValid());
  EXPECT_EQ(made.GetUseCount(), 1);
  EXPECT_TRUE(made.CanContain(KSTMakeClassCode(0, 2), 1));
  EXPECT_FALSE(made.CanContain(KSTMakeClassCode(0, 4), 1));
}

// ---------------------------------------------------------------------------
// Passwords

TEST_F(PublicationRead, PasswordListAsStored) {
  // The three entries cover a normal password, one that lists no chapters and one with an empty
  // text. The order is kept from the file, which the later index 2 relies on.
  PublicationPropertiesRecord p;
  p.hasPasswords = 1;
  p.passwords = {PasswordRecord{"Gate", {Stored(0, 2, 2), Stored(0, 2, 3)}}, PasswordRecord{"None", {}},
                 PasswordRecord{"", {Stored(0, 2, 4)}}};
  auto publication = LoadProperties(p.Build());
  ASSERT_NE(publication, nullptr);
  const KSTPasswordList& list = publication->GetPublicationProperties().passwords;
  ASSERT_EQ(list.GetPasswords().size(), 3u);
  // Check needs two things at once: the whole text must match without regard to case, and the
  // chapter must be on that entry's list. So "gATE" opens (0, 2, 3), "Gate" fails for the unlisted
  // (0, 2, 4), and "Gat" fails as a mere prefix.
  EXPECT_TRUE(list.Check("gATE", Code(0, 2, 3)));
  EXPECT_TRUE(list.Check("Gate", Code(0, 2, 2)));
  EXPECT_FALSE(list.Check("Gate", Code(0, 2, 4)));
  EXPECT_FALSE(list.Check("Gat", Code(0, 2, 2)));
  EXPECT_FALSE(list.Check("None", Code(0, 2, 2)));  // opens no chapter
  // The empty entry matches only the empty text.
  EXPECT_TRUE(list.Check("", Code(0, 2, 4)));
  EXPECT_EQ(list.Find("x"), nullptr);
  // Find returns the address of the entry within the list, not a copy, so the pointer is good only
  // as long as the vector is not changed.
  EXPECT_EQ(list.Find(""), &list.GetPasswords()[2]);
  EXPECT_EQ(publication->GetPublicationProperties().passwordPromptMode, 1);
}

TEST_F(PublicationRead, PasswordListThatEndsInsideItsCodes) {
  PublicationPropertiesRecord p;
  p.hasPasswords = 1;
  // The two entries take 2 bytes for the count, 5 for each one-letter text and 8 for each code.
  // The cut keeps 2 + 5 + 16 + 5 + 8 + 3 = 39 bytes behind HasPasswords, which leaves 3 bytes of
  // the code (0, 2, 6).
  p.passwords = {PasswordRecord{"a", {Stored(0, 2, 1)}}, PasswordRecord{"b", {Stored(0, 2, 5), Stored(0, 2, 6)}, false}};
  // Cut inside the second code of the last password: count, "a" with its
  // code and the zero code, "b" with its first code, 3 bytes of the next.
  RecordBuilder cut = p.Data().Truncate(p.EndOf(PublicationField::HasPasswords) + 2 + 5 + 16 + 5 + 8 + 3);
  auto publication = LoadProperties(p.Build(cut));
  ASSERT_NE(publication, nullptr);
  const Properties& read = publication->GetPublicationProperties();
  ASSERT_EQ(read.passwords.GetPasswords().size(), 2u);
  // The code that was cut off is dropped whole and is not filled up with zeros. What was read
  // before it stays, and the fields behind the list take their defaults.
  EXPECT_EQ(read.passwords.GetPasswords()[1].chapters, std::vector<KSTObjectCode>{Code(0, 2, 5)});
  EXPECT_EQ(read.refusedPasswordPage, KSTObjectCode::Zero());
  EXPECT_EQ(read.passwordPromptMode, 1);
}

// The counterpart of the truncated list above: a record that merely ends early is accepted, but a
// stored count that its data cannot hold rejects the publication. The first case claims 60000
// passwords with one written, the second a dictionary of 0xFFFFFFF0 bytes with three written.
TEST_F(PublicationRead, CountsBeyondTheRecordAreCorrupt) {
  {
    PublicationPropertiesRecord p;
    p.hasPasswords = 1;
    p.passwords = {PasswordRecord{"a", {}}};
    p.passwordCount = 60000;
    EXPECT_EQ(LoadProperties(p.Build()), nullptr);
  }
  {
    PublicationRecord record;
    record.dictionary = {1, 2, 3};
    record.dictionarySize = 0xFFFFFFF0u;
    EXPECT_EQ(Load(record.Writer()), nullptr);
  }
}

// Replaces the password hooks of the publication with plain members. A test sets typed as the
// answer to the prompt, reads accepted to see what was remembered, and counts prompts in asked.
class PasswordPublication : public KSTPlayerPublication {
 public:
  ZpString accepted;
  ZpString typed;
  int asked = 0;

 protected:
  ZpString GetAcceptedPassword() override { return accepted; }
  ZpString AskPassword() override {
    ++asked;
    return typed;
  }
  void AcceptPassword(const ZpString& text) override { accepted = text; }
};

TEST_F(PublicationRead, ChapterPasswordChecks) {
  PasswordPublication publication;
  Properties& p = publication.GetPublicationProperties();
  EXPECT_TRUE(publication.CheckChapterPassword(Code(0, 2, 2)));  // no passwords
  p.hasPasswords = 1;
  // The entry is pushed with an empty text and named afterwards, because the text is assigned
  // through the KSTString already in the list.
  p.passwords.GetPasswords().push_back({KSTString(), {Code(0, 2, 2), Code(0, 2, 3)}});
  p.passwords.GetPasswords()[0].text.GetString().Assign("Key");

  // Prompt mode 1: asked; a right password is kept and opens the chapters
  // it lists without asking again.
  publication.typed = "KEY";
  // Nothing has been accepted yet, so the check asks, gets "KEY", matches it to "Key" and passes
  // it to AcceptPassword. The next check, for (0, 2, 3), is answered from that remembered text, so
  // asked stays at 1.
  EXPECT_TRUE(publication.CheckChapterPassword(Code(0, 2, 2)));
  EXPECT_EQ(publication.asked, 1);
  EXPECT_TRUE(publication.CheckChapterPassword(Code(0, 2, 3)));
  EXPECT_EQ(publication.asked, 1);
  // "KEY" is still remembered but does not list (0, 2, 4), so the user is asked again. The empty
  // answer is refused, and a refused answer must not overwrite the accepted one.
  publication.typed = "";
  EXPECT_FALSE(publication.CheckChapterPassword(Code(0, 2, 4)));
  EXPECT_EQ(publication.asked, 2);
  EXPECT_TRUE(publication.accepted.Equals("KEY"));
  // Prompt mode 0: never asked here.
  p.passwordPromptMode = 0;
  // The remembered password has to be cleared first; "KEY" would otherwise open (0, 2, 2) and hide
  // that mode 0 refuses without a prompt.
  publication.accepted = "";
  EXPECT_FALSE(publication.CheckChapterPassword(Code(0, 2, 2)));
  EXPECT_EQ(publication.asked, 2);
  // The player's publication has no dialog yet: it refuses.
  KSTPlayerPublication plain;
  // The copied properties bring the password list along. Prompt mode goes back to 1 so that the
  // check really reaches the base class's AskPassword and does not stop at mode 0.
  plain.GetPublicationProperties() = p;
  plain.GetPublicationProperties().passwordPromptMode = 1;
  EXPECT_FALSE(plain.CheckChapterPassword(Code(0, 2, 2)));
}

// ---------------------------------------------------------------------------
// Palette, dictionary, OLE record, character set

TEST_F(PublicationRead, ColourDepthAndPalette) {
  {
    PublicationRecord record;
    record.colourDepth = 8;
    // Three colours and not 256, so a count of 3 can only come from the stored record. Entry 1,
    // 0xFF0000, is expected with a red part of 0xFF, so red sits in bits 16 to 23 of these
    // literals.
    record.palette = {0x000000, 0xFF0000, 0x00FF00};
    auto publication = Load(record.Writer());
    ASSERT_NE(publication, nullptr);
    EXPECT_EQ(publication->GetColourDepth(), 8);
    ASSERT_NE(publication->GetPalette(), nullptr);
    EXPECT_EQ(publication->GetPalette()->GetCount(), 3);
    EXPECT_EQ(publication->GetPalette()->GetColours()[1].rgbRed, 0xFF);
  }
  // These cases write no palette of their own. Whether the default one appears depends on the
  // screen: depth 16 gives 256 colours on an 8-bit display and none on a 32-bit one.
  struct Case {
    std::optional<std::uint32_t> depth;
    int screenBits;
    std::int32_t wantDepth;
    int wantColours;  // -1: no palette
  };
  const Case cases[] = {
      {16, 8, 16, 256},       // the default colours on a palette display
      {16, 32, 16, -1},       // none on a true-colour display
      {24, 8, 24, 256},
      {std::nullopt, 32, 24, -1},  // no data: depth 24
  };
  for (const Case& c : cases) {
    // Set ahead of Load, so that the read and the accessors after it see the same display.
    plat::SetScreenFormat(1024, 768, c.screenBits);
    PublicationRecord record;
    record.colourDepth = c.depth;
    auto publication = Load(record.Writer());
    ASSERT_NE(publication, nullptr);
    EXPECT_EQ(publication->GetColourDepth(), c.wantDepth);
    if (c.wantColours < 0) {
      EXPECT_EQ(publication->GetPalette(), nullptr);
    } else {
      ASSERT_NE(publication->GetPalette(), nullptr);
      EXPECT_EQ(publication->GetPalette()->GetCount(), c.wantColours);
    }
  }
}

TEST_F(PublicationRead, DictionaryOleAndCharacterSet) {
  PublicationRecord record;
  record.dictionary = {9, 8, 7, 6};
  record.ole = 1;
  record.properties.characterSet = 128;
  auto publication = Load(record.Writer());
  ASSERT_NE(publication, nullptr);
  EXPECT_TRUE(publication->IsOleContainerWanted());
  EXPECT_EQ(KSTGetPublicationCharacterSet(), 128);
  // Take hands the bytes over and leaves the publication's own copy empty, as the next line
  // checks, so a caller gets them only once.
  EXPECT_EQ(publication->TakeSearchDictionary(), (std::vector<std::uint8_t>{9, 8, 7, 6}));
  EXPECT_TRUE(publication->GetSearchDictionary().empty());

  // Empty records: no dictionary, no OLE container.
  Folder empty = RecordFolder(0, 1, RecordBuilder().U32(24));
  // Differs from LoadProperties in that these two records exist but hold no bytes. That is
  // accepted as no dictionary and no OLE container, whereas leaving the records out fails the
  // load.
  empty.Child(kst_test::KeylessFolder(RecordBuilder()));
  empty.Child(kst_test::KeylessFolder(RecordBuilder()));
  empty.Child(PublicationPropertiesRecord{}.Build());
  kst_test::PublicationWriter writer;
  writer.TopFolder(0).Child(std::move(empty));
  auto plain = Load(writer);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetSearchDictionary().empty());
  EXPECT_FALSE(plain->IsOleContainerWanted());
  // The first publication, with character set 128, is still alive at this point. The value follows
  // the most recent load and not the object one happens to hold.
  EXPECT_EQ(KSTGetPublicationCharacterSet(), 0);
}

// ---------------------------------------------------------------------------
// Chapters and pages

class PublicationTree : public PublicationRead {
 protected:
  // Chapters 1..n with the given page instances each (0,4,k).
  static std::unique_ptr<KSTPlayerPublication> Tree(const std::vector<std::vector<std::int32_t>>& chapters) {
    // The outer index gives the chapter its instance, counted from 1, and the inner numbers become
    // page instances. Tree({{1, 2}, {3}}) yields chapter (0, 2, 1) with pages (0, 4, 1) and (0, 4,
    // 2), and chapter (0, 2, 2) with page (0, 4, 3).
    std::vector<Folder> folders;
    for (std::size_t c = 0; c < chapters.size(); ++c) {
      std::vector<ObjectCode> pages;
      for (std::int32_t p : chapters[c]) pages.push_back(Stored(0, 4, p));
      folders.push_back(ChapterFolder(Stored(0, 2, static_cast<std::int32_t>(c + 1)), ChapterPropertiesRecord{}, pages));
    }
    return Load(PublicationRecord{}.Writer(folders));
  }

  // Turns a missing page into -1, so the tables below can write "no page" as a number.
  static std::int32_t Instance(const KSTPage* page) { return page != nullptr ? page->GetCode().instance : -1; }
};

TEST_F(PublicationTree, PagesAreFoundByCodeAcrossChapters) {
  auto publication = Tree({{1, 2}, {}, {3}, {4, 5, 6}});
  ASSERT_NE(publication, nullptr);
  EXPECT_EQ(publication->GetChildCount(), 4);
  for (std::int32_t i = 1; i <= 6; ++i) EXPECT_EQ(Instance(publication->FindPage(Code(0, 4, i))), i);
  EXPECT_EQ(publication->FindPage(Code(0, 4, 7)), nullptr);
  EXPECT_EQ(publication->FindPage(Code(1, 4, 1)), nullptr);  // every byte counts
  EXPECT_EQ(publication->FindPage(Code(0, 2, 1)), nullptr);  // a chapter is no page
  // Each page hangs in its chapter.
  KSTPage* page = publication->FindPage(Code(0, 4, 3));
  ASSERT_NE(page, nullptr);
  // With the chapters given above, page 3 is the single page of the third one, behind an empty
  // chapter. Walking up from it checks the parent links on both levels.
  auto* chapter = KSTAsChapter(page->GetParent());
  ASSERT_NE(chapter, nullptr);
  EXPECT_EQ(chapter->GetCode(), Code(0, 2, 3));
  EXPECT_EQ(chapter->GetParent(), publication.get());
}

// Stepping over a chapter's edge looks at the neighbouring chapter and no further. From page 3 the
// neighbour is the empty third chapter, so there is no next page although page 4 exists in the
// fourth; the way back from page 4 ends in the same manner.
TEST_F(PublicationTree, NextAndPreviousAcrossChapters) {
  auto publication = Tree({{1, 2}, {3}, {}, {4}});
  ASSERT_NE(publication, nullptr);
  struct Case {
    std::int32_t from, next, previous;
  };
  const Case cases[] = {
      {1, 2, -1},  // the first page of the first chapter has none before it
      {2, 3, 1},   // into the next chapter
      {3, -1, 2},  // followed by an empty chapter: none
      {4, -1, -1}, // last page; the chapter before it is empty
      {9, -1, -1}, // no page has the code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(Instance(publication->NextPage(Code(0, 4, c.from))), c.next);
    EXPECT_EQ(Instance(publication->PreviousPage(Code(0, 4, c.from))), c.previous);
  }
}

// The two lookups treat an empty chapter differently: the first page is searched for past it,
// giving page 7, while the first chapter is simply the first child, empty or not. When there is
// nothing to return, both give the zero code and not a failure.
TEST_F(PublicationTree, FirstPageAndFirstChapter) {
  auto publication = Tree({{}, {7, 8}});
  ASSERT_NE(publication, nullptr);
  EXPECT_EQ(publication->FindFirstPage(), Code(0, 4, 7));
  EXPECT_EQ(publication->GetFirstChapterCode(), Code(0, 2, 1));
  auto empty = Tree({{}, {}});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->FindFirstPage(), KSTObjectCode::Zero());
  auto none = Tree({});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetFirstChapterCode(), KSTObjectCode::Zero());
}

TEST_F(PublicationTree, ChaptersThatCannotBeReadAreSkippedAndCounted) {
  ChapterPropertiesRecord cut;
  std::vector<Folder> chapters;
  chapters.push_back(ChapterFolder(Stored(0, 2, 1), ChapterPropertiesRecord{}, {Stored(0, 4, 1)}));
  // Its record ends before the own-window byte.
  chapters.push_back(ChapterFolder(Stored(0, 2, 2), kst_test::KeylessFolder(cut.Data().Truncate(8)), {Stored(0, 4, 2)}));
  // No properties record at all.
  Folder bare = kst_test::ObjectFolder(Stored(0, 2, 3));
  chapters.push_back(bare);
  // All bits set: passed over without counting.
  chapters.push_back(ChapterFolder(ObjectCode::None(), ChapterPropertiesRecord{}, {Stored(0, 4, 4)}));
  chapters.push_back(ChapterFolder(Stored(0, 2, 5), ChapterPropertiesRecord{}, {Stored(0, 4, 5)}));
  // Starts at -1, a value no count can have, so the check below cannot pass unless Load has
  // written to it.
  std::int32_t skipped = -1;
  auto publication = Load(PublicationRecord{}.Writer(chapters), &skipped);
  ASSERT_NE(publication, nullptr);
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(publication->GetChildCount(), 2);
  EXPECT_NE(publication->FindPage(Code(0, 4, 1)), nullptr);
  EXPECT_EQ(publication->FindPage(Code(0, 4, 2)), nullptr);
  EXPECT_EQ(publication->FindPage(Code(0, 4, 4)), nullptr);
  // Unreadable chapters never become children, so chapters 1 and 5 are direct neighbours and the
  // step from page 1 reaches page 5. An empty chapter between them would have stopped it.
  EXPECT_EQ(Instance(publication->NextPage(Code(0, 4, 1))), 5);
}

TEST_F(PublicationTree, ReadsWithTheObjectTreeGenerator) {
  kst_test::ObjectTreeOptions options;
  options.objects = 0;
  options.pages = 12;
  options.chapters = 3;
  options.publicationProperties = [] {
    PublicationPropertiesRecord p;
    p.title = "Generated";
    return p.Data();
  };
  options.chapterProperties = [](const ObjectCode& code) {
    ChapterPropertiesRecord c;
    // The width depends on the chapter's instance, so a mix-up between chapters becomes visible:
    // the third must come out as 100 * 3 = 300 wide.
    c.pageWidth = 100 * code.instance;
    return c.Data();
  };
  kst_test::ObjectTree tree = kst_test::MakeObjectTree(options);
  auto publication = Load(tree.writer);
  ASSERT_NE(publication, nullptr);
  EXPECT_TRUE(publication->GetMainWindowTitle(nullptr).Equals("Generated"));
  for (const ObjectCode& page : tree.pages) {
    ASSERT_NE(publication->FindPage(Code(page.group, page.classId, page.instance)), nullptr);
  }
  // GetAt counts from 0 while instances start at 1, so index 2 is the chapter with instance 3.
  auto* third = KSTAsChapter(publication->GetAt(2));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetPageRect(), KSTRect(0, 0, 300, 480));
}

// A page object that reads one value.
class ValueObject : public KSTObject {
 public:
  class Record : public KSTObjectObjectProperties {
   public:
    // Takes 4 bytes from the object's own record, matching the single I32 that the page test
    // writes for each object.
    void Read(KSTFile& file) override { value = file.ReadI32(); }
    std::int32_t value = 0;
  };
  // This signature is what KSTMakeStoredObject needs to create the object from the class code and
  // instance found in the file.
  ValueObject(KSTClassCode classCode, std::int32_t instance) : KSTObject(classCode, instance) {}
  ValueObject(const ValueObject&) = default;
  std::unique_ptr<KSTObject> Clone() const override { return std::make_unique<ValueObject>(*this); }
  // Gives the reader the object's own record to fill, so the stored value ends up in record and
  // can be checked on the object itself.
  KSTObjectProperties* GetProperties() override { return &record; }
  Record record;
};

TEST_F(PublicationTree, PageBodiesAreReadLaterThroughThePublication) {
  // Must precede ReadPageBody, since the reader finds the maker through the class code (9, 1). The
  // registry is not restored afterwards, which is why the group has to be one that no stored class
  // uses.
  KSTClassRegistry::Instance().Register(kObjectGroup, 1, &KSTMakeStoredObject<ValueObject>);
  // The page list is left empty here because ChapterFolder would add bare pages; the two page
  // folders are attached by hand so that the first can carry objects.
  Folder chapter = ChapterFolder(Stored(0, 2, 1), ChapterPropertiesRecord{}, {});
  Folder page = kst_test::ObjectFolder(Stored(0, 4, 1), RecordBuilder());
  page.Child(kst_test::ObjectFolder(Stored(kObjectGroup, 1, 1), RecordBuilder().I32(11)).NoEvents());
  page.Child(kst_test::ObjectFolder(Stored(kObjectGroup, 1, 2), RecordBuilder().I32(22)).NoEvents());
  chapter.Child(page);
  chapter.Child(kst_test::ObjectFolder(Stored(0, 4, 2), RecordBuilder()));
  // Kept open in the test in place of calling Load, because the page bodies are read from the same
  // file after the publication is complete.
  kst_test::OpenedPublication pub(PublicationRecord{}.Writer({chapter}));
  auto publication = KSTLoadPlayerPublication(pub.File());
  ASSERT_NE(publication, nullptr);
  KSTPage* first = publication->FindPage(Code(0, 4, 1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetChildCount(), 0);  // not read with the publication

  // ReadPageBody expects the file to stand in the top folder. It finds the way to the page itself
  // and must return to that level, hence the open depth of 1 afterwards.
  pub.OpenTopFolder();
  publication->ReadPageBody(pub.File(), *first);
  EXPECT_EQ(pub.File().GetOpenDepth(), 1u);
  pub.CloseFolder();
  ASSERT_EQ(first->GetChildCount(), 2);
  EXPECT_EQ(dynamic_cast<ValueObject*>(first->GetAt(1))->record.value, 22);
  EXPECT_EQ(first->GetPageCode(), Code(0, 4, 1));
  // The second page's body is read from its own folder, past the first.
  KSTPage* second = publication->FindPage(Code(0, 4, 2));
  pub.OpenTopFolder();
  publication->ReadPageBody(pub.File(), *second);
  pub.CloseFolder();
  EXPECT_EQ(second->GetChildCount(), 0);
}

// ---------------------------------------------------------------------------
// Actions

class RecordingReceiver : public KSTActionReceiver {
 public:
  // The id also serves as the instance of the receiver's code, so two receivers in one test have
  // different codes as well as different marks in the log.
  RecordingReceiver(std::vector<int>* log, int id, bool consume)
      : KSTActionReceiver(KSTMakeClassCode(0, 0), id), log_(log), id_(id), consume_(consume) {}
  // Logs first and then returns the fixed answer, so an offer that is turned down is still
  // recorded.
  bool ReceiveAction(KSTObjectAction&, KSTActionContext&) override {
    log_->push_back(id_);
    return consume_;
  }

 private:
  // Not owned. The vector has to outlive the receiver, so the test declares it before the
  // publication that holds the receivers.
  std::vector<int>* log_;
  int id_;
  bool consume_;
};

class RoutingPublication : public KSTPlayerPublication {
 public:
  // Hands over ownership of both receivers, filling the base class members that a plain player
  // publication leaves empty.
  void Install(std::unique_ptr<KSTActionReceiver> launch, std::unique_ptr<KSTActionReceiver> bookmarks) {
    mLaunchManager = std::move(launch);
    mBookmarks = std::move(bookmarks);
  }
};

TEST_F(PublicationRead, ActionsGoToTheLaunchManagerThenTheBookmarks) {
  KSTActionContext context;
  // One action serves all cases; the outcome depends only on what the two receivers answer.
  KSTObjectAction action(KSTMakeClassCode(3, 1), 0);
  action.SetTarget(Code(0, 1, 5));
  action.SetActionCode(1000);
  struct Case {
    bool launchConsumes, bookmarksConsume;
    std::vector<int> offered;
    bool consumed;
  };
  // The second receiver is offered the action only if the first declines. With {true, true} the
  // log is just 13, with {false, true} it is 13 then 14, and the publication reports the action as
  // consumed if one of them took it.
  const Case cases[] = {
      {true, true, {13}, true},
      {false, true, {13, 14}, true},
      {false, false, {13, 14}, false},
  };
  for (const Case& c : cases) {
    std::vector<int> log;
    RoutingPublication publication;
    publication.Install(std::make_unique<RecordingReceiver>(&log, 13, c.launchConsumes),
                        std::make_unique<RecordingReceiver>(&log, 14, c.bookmarksConsume));
    EXPECT_EQ(publication.ReceiveAction(action, context), c.consumed);
    EXPECT_EQ(log, c.offered);
  }
  // Until they exist nothing is consumed.
  KSTPlayerPublication plain;
  EXPECT_FALSE(plain.ReceiveAction(action, context));
}

TEST_F(PublicationRead, RegistersWhileItLives) {
  // The app supplies the receiver table and must exist before the publication registers itself. It
  // also outlives the inner block, so the table can be searched after the publication is gone,
  // when an entry left behind would point to a destroyed object.
  kst_test::RecordingApp app;
  {
    KSTPlayerPublication publication;
    EXPECT_TRUE(publication.IsRegistered());
    EXPECT_EQ(app.receiverTable.Find(Code(0, 1, 0), KSTObjectCode::Zero(), KSTObjectCode::Zero()), &publication);
  }
  EXPECT_EQ(app.receiverTable.Find(Code(0, 1, 0), KSTObjectCode::Zero(), KSTObjectCode::Zero()), nullptr);
}

}  // namespace
