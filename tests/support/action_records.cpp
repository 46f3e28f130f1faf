/*
 * Builds event records as in-memory folders and reads them back through the compiled-file reader.
 * The record functions append fields to a RecordBuilder in stored order, and the folder functions
 * wrap such a record under a pair of key numbers or in a keyless folder. ReadFromFolders then
 * writes finished folders into a publication, opens it and hands the reader to a callback.
 */
#include "tests/support/action_records.h"

#include "kstfile/compiled_file.h"
#include "tests/support/opened_publication.h"

namespace kst_test {

RecordBuilder ActionCommonRecord(const ActionCommon& common, bool withExtra) {
  RecordBuilder r;
  r.Code(common.target).U32(common.code).Code(common.view).Code(common.page);
  // The optional field goes last, so leaving it out shifts none of the fields before it.
  if (withExtra) r.I32(common.extra);
  return r;
}

RecordBuilder ConditionRecord(std::uint32_t operatorWord, std::string_view name, std::string_view comparand,
                              bool wideOperator) {
  RecordBuilder r;
  if (wideOperator) {
    // The cast keeps the low 16 bits, and the narrow branch the low 8: 0x0102 is stored there as
    // 0x02.
    r.U16(static_cast<std::uint16_t>(operatorWord));
  } else {
    r.U8(static_cast<std::uint8_t>(operatorWord));
  }
  r.String(name).String(comparand);
  return r;
}

Folder ConditionFolder(std::uint32_t operatorWord, std::string_view name, std::string_view comparand,
                       bool wideOperator) {
  return RecordFolder(3, 23, ConditionRecord(operatorWord, name, comparand, wideOperator));
}

Folder PlainActionFolder(const ActionCommon& common, bool withExtra) {
  return RecordFolder(3, 1, ActionCommonRecord(common, withExtra));
}

Folder EventFolder(const std::vector<Folder>& children, const std::vector<std::int32_t>& delays, bool withData) {
  Folder event = RecordFolder(3, 0);
  // Delays are written even when `withData` is false. Empty delays with `withData` true give a
  // data item with nothing in it, which differs from having no data item.
  if (withData || !delays.empty()) {
    RecordBuilder data;
    for (std::int32_t d : delays) data.I32(d);
    event.Data(data);
  }
  for (const Folder& child : children) event.Child(child);
  return event;
}

Folder MouseTriggerFolder(std::uint16_t mouseCode) { return RecordFolder(3, 14, RecordBuilder().U16(mouseCode)); }
Folder KeyboardTriggerFolder(std::uint16_t keyCode) { return RecordFolder(3, 15, RecordBuilder().U16(keyCode)); }
Folder DropTriggerFolder(const ObjectCode& dropped) { return RecordFolder(3, 16, RecordBuilder().Code(dropped)); }
Folder SynchronizationTriggerFolder(std::uint32_t actionCode, const ObjectCode& sender) {
  return RecordFolder(3, 17, RecordBuilder().U32(actionCode).Code(sender));
}
Folder AutoStartTriggerFolder() { return RecordFolder(3, 22, RecordBuilder()); }

Folder EventListFolder(const std::vector<Folder>& events) {
  Folder list = KeylessFolder();
  for (const Folder& event : events) list.Child(event);
  return list;
}

Folder EventMapFolder(const std::vector<Folder>& triggers, const std::vector<std::uint16_t>& indexes) {
  RecordBuilder data;
  for (std::uint16_t i : indexes) data.U16(i);
  Folder map = KeylessFolder(data);
  for (const Folder& trigger : triggers) map.Child(trigger);
  return map;
}

std::int32_t ReadFromFolders(const std::vector<Folder>& folders, std::uint32_t formatVersion,
                             const std::function<void(KSTCompiledFile&)>& read) {
  PublicationWriter writer(formatVersion);
  Folder& top = writer.TopFolder(0);
  for (const Folder& folder : folders) top.Child(folder);
  OpenedPublication pub(writer);
  pub.OpenTopFolder();
  // The callback runs between opening and closing the top folder, so it must close whatever
  // folders it opens itself.
  read(pub.File());
  pub.CloseFolder();
  return pub.File().GetSkippedObjects();
}

}  // namespace kst_test
