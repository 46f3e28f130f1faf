// Builders for page records and publications made of pages: the page
// record with its transitions, event list and event map, goto-page action
// records, and a publication of chapters of such pages with test objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/action_records.h"
#include "tests/support/publication_records.h"
#include "tests/support/publication_writer.h"

namespace kst_test {

// A stored transition: the folder whose data is the name, and whose first
// child, when `recordGroup` is set, is the properties record.
struct TransitionRecord {
  std::string name;
  std::optional<std::int16_t> recordGroup;
  std::int16_t recordClassId = 0;
  RecordBuilder recordData;

  Folder Build() const;
};

enum class PageField { BackgroundColour, PageRect, Name, AutoAdvanceDelay, AutoAdvancePage, StopSounds };

struct PageRecord {
  std::int32_t backgroundColour = -1;
  std::int32_t left = 0, top = 0, right = 640, bottom = 480;
  std::string name;
  std::int32_t autoAdvanceDelay = -1;
  ObjectCode autoAdvancePage{};  // written only when the delay is not -1
  TransitionRecord entry;
  TransitionRecord exit;
  std::uint8_t stopSounds = 0;
  std::vector<Folder> events;
  std::vector<Folder> triggers;
  std::vector<std::uint16_t> triggerEvents;

  // The data item in file order.
  RecordBuilder Data() const;
  std::size_t EndOf(PageField field) const;
  // The page's folder: the data (cut to `dataSize` when given), the two
  // transitions, the event list and the event map. Append objects with
  // Child.
  Folder Build(const ObjectCode& code, std::optional<std::size_t> dataSize = std::nullopt) const;
};

// A goto-page record (3/3): the common part, the second code and the target.
Folder GotoActionFolder(const ActionCommon& common, const ObjectCode& target,
                        const ObjectCode& second = ObjectCode{0, 0, 0});

// Stored objects the page tests read: group 7, class id 40, one 32-bit
// value and empty events. TestPageObject (page_objects.h) is their class.
inline constexpr std::int16_t kTestObjectGroup = 7;
inline constexpr std::int16_t kTestObjectClassId = 40;
Folder TestObjectFolder(std::int32_t instance, std::int32_t value = 0);

// A chapter of pages with their records.
struct PagedChapter {
  ObjectCode code;
  ChapterPropertiesRecord properties;
  std::vector<std::pair<ObjectCode, Folder>> pages;  // code and the page's folder
};

// A publication of such chapters.
PublicationWriter PagedPublication(const PublicationRecord& publication, const std::vector<PagedChapter>& chapters);

}  // namespace kst_test
