// Builders for the records of the publication's structure: the publication
// folder with its palette, dictionary, OLE and properties records, the
// chapters with their properties records, and the pages of their page
// lists. Defaults are the values a new record carries (flags 0x30), so a
// test states only what it changes; EndOf gives the size of the data up to
// and including a field, for records of older files cut with Truncate.
//
// With MakeObjectTree: options.publicationProperties =
// [] { return PublicationPropertiesRecord{}.Data(); } and
// options.chapterProperties = [](const ObjectCode&) { return
// ChapterPropertiesRecord{}.Data(); } (the cursors then are missing, which
// reads as no cursor).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/publication_writer.h"

namespace kst_test {

// A stored external resource identifier: its own keyless folder.
struct ResourceIdentifierRecord {
  std::string path;
  std::int16_t location = -1;
  std::int8_t kind = 1;

  RecordBuilder Data() const;
  Folder Build() const { return KeylessFolder(Data()); }
};

struct PasswordRecord {
  std::string text;
  std::vector<ObjectCode> chapters;
  bool terminated = true;  // the all-zero code after the chapters
};

enum class PublicationField {
  Caption, Title, BorderKind, XPosition, YPosition, Width, Height, ChangeDisplayMode, FullScreen,
  WindowStyle, Flags, IdleSeconds, IdlePage, ExitPage, ExitPageSeconds, ExitPassword, DisplayMode,
  BackgroundColour, CharacterSet, HasPasswords, Passwords, RefusedPasswordPage, PromptMode,
};

struct PublicationPropertiesRecord {
  std::uint8_t caption = 1;
  std::string title;
  std::int32_t borderKind = 1;
  std::int32_t xPosition = 0;
  std::int32_t yPosition = 0;
  std::int32_t width = 640;
  std::int32_t height = 480;
  std::uint8_t changeDisplayMode = 0;
  std::uint8_t fullScreen = 1;
  std::uint32_t windowStyle = 0xCB0000;
  std::uint32_t flags = 0x30;
  std::int32_t idleSeconds = 600;
  ObjectCode idlePage{};
  ObjectCode exitPage{};
  std::int32_t exitPageSeconds = 30;
  std::string exitPassword;
  std::uint8_t displayMode = 0;
  std::optional<ResourceIdentifierRecord> defaultCursor = ResourceIdentifierRecord{};
  std::optional<ResourceIdentifierRecord> pageChangeCursor = ResourceIdentifierRecord{};
  std::uint32_t backgroundColour = 0;
  std::uint16_t characterSet = 0;
  std::uint8_t hasPasswords = 0;
  std::vector<PasswordRecord> passwords;
  std::optional<std::uint16_t> passwordCount;  // as stored, when it differs
  ObjectCode refusedPasswordPage{};
  std::uint8_t promptMode = 1;

  // The data item, every field in file order (the password list and the
  // two fields after it only with hasPasswords).
  RecordBuilder Data() const;
  std::size_t EndOf(PublicationField field) const;
  // The record's keyless folder: the data, then the cursors present.
  Folder Build() const { return Build(Data()); }
  Folder Build(const RecordBuilder& data) const;
};

enum class ChapterField {
  PageSize, OwnWindow, Caption, Title, BorderKind, Position, WindowSize, WindowStyle, LayoutFlag,
};

struct ChapterPropertiesRecord {
  std::int32_t pageWidth = 640;
  std::int32_t pageHeight = 480;
  std::uint8_t ownWindow = 0;
  std::uint8_t caption = 1;
  std::string title;
  std::int32_t borderKind = 0;
  std::int32_t xPosition = 0;
  std::int32_t yPosition = 0;
  std::int32_t windowWidth = 640;
  std::int32_t windowHeight = 480;
  std::uint32_t windowStyle = 0;
  std::uint8_t layoutFlag = 0;

  RecordBuilder Data() const;
  std::size_t EndOf(ChapterField field) const;
  Folder Build() const { return KeylessFolder(Data()); }
};

// A chapter folder: its properties record, then a page folder for each
// code (pages carry no data of their own here; add children to the
// answered folder for anything else).
Folder ChapterFolder(const ObjectCode& code, const ChapterPropertiesRecord& properties,
                     const std::vector<ObjectCode>& pages = {});
Folder ChapterFolder(const ObjectCode& code, const Folder& propertiesFolder, const std::vector<ObjectCode>& pages = {});

struct PublicationRecord {
  std::optional<std::uint32_t> colourDepth = 24;  // none: the folder has no data item
  // For depth 8: the palette record's colours (0x00RRGGBB each, stored as
  // blue, green, red, 0) and its stored count when it differs.
  std::vector<std::uint32_t> palette;
  std::optional<std::int32_t> paletteCount;
  bool writePalette = true;  // with depth 8
  std::vector<std::uint8_t> dictionary;
  std::optional<std::uint32_t> dictionarySize;  // as stored, when it differs
  std::uint8_t ole = 0;
  PublicationPropertiesRecord properties;

  // The publication's folder (keyed by the class code (0,1)) with its
  // records; append the chapter folders with Child.
  Folder Build() const;
  // A writer whose top folder 0 holds Build() and the chapters.
  PublicationWriter Writer(const std::vector<Folder>& chapters = {}) const;
};

}  // namespace kst_test
