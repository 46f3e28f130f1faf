// Builders for the stored records of events: action records, conditions,
// events, triggers, event lists and event maps.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tests/support/publication_writer.h"

class KSTCompiledFile;

namespace kst_test {

// The common part of every action record.
struct ActionCommon {
  ObjectCode target{0, 0, 0};
  std::uint32_t code = 0;
  ObjectCode view{0, 0, 0};
  ObjectCode page{0, 0, 0};
  std::int32_t extra = 0;
};

// Target, action code, view and page codes, and the extra value when
// `withExtra` (files whose format version is above 0x4000000).
RecordBuilder ActionCommonRecord(const ActionCommon& common, bool withExtra = true);

// A condition's data: the operator word in 2 bytes (`wideOperator`, files
// above 0x4000002) or 1, then the two texts.
RecordBuilder ConditionRecord(std::uint32_t operatorWord, std::string_view name, std::string_view comparand,
                              bool wideOperator = true);
Folder ConditionFolder(std::uint32_t operatorWord, std::string_view name, std::string_view comparand,
                       bool wideOperator = true);

// A plain action (3/1) folder with only the common part.
Folder PlainActionFolder(const ActionCommon& common, bool withExtra = true);

// An event (3/0): its action and condition folders in order, and the data
// item of delays (omitted when `delays` is empty and `withData` is false).
Folder EventFolder(const std::vector<Folder>& children, const std::vector<std::int32_t>& delays,
                   bool withData = true);

// Trigger folders, each keyed by its class code.
Folder MouseTriggerFolder(std::uint16_t mouseCode);
Folder KeyboardTriggerFolder(std::uint16_t keyCode);
Folder DropTriggerFolder(const ObjectCode& dropped);
Folder SynchronizationTriggerFolder(std::uint32_t actionCode, const ObjectCode& sender);
Folder AutoStartTriggerFolder();

// The keyless event list and event map of an object.
Folder EventListFolder(const std::vector<Folder>& events);
Folder EventMapFolder(const std::vector<Folder>& triggers, const std::vector<std::uint16_t>& indexes);

// Writes the folders into top folder 0 of a file of that format version,
// opens it and calls `read` standing in that folder; answers the file's count
// of skipped objects afterwards.
std::int32_t ReadFromFolders(const std::vector<Folder>& folders, std::uint32_t formatVersion,
                             const std::function<void(KSTCompiledFile&)>& read);

}  // namespace kst_test
