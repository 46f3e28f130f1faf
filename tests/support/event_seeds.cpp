/*
 * Builds three named publications in memory for the event reader: a full set of actions and
 * triggers in two format versions, then one with damaged records. Within a loop pass, the same
 * common action record starts every plain action, and RecordBuilder(part) copies it so that each
 * action adds its own fields without changing the next one's start. The PublicationWriter turns
 * each finished folder tree into bytes.
 */
#include "tests/support/event_seeds.h"

#include "tests/support/action_records.h"

namespace kst_test {

std::vector<std::pair<std::string, ByteVector>> EventRecordSeeds() {
  std::vector<std::pair<std::string, ByteVector>> seeds;
  const ActionCommon common{{1, 2, 3}, 12, {0, 0, 0}, {0, 0, 0}, 0};
  const RecordBuilder base = ActionCommonRecord(common);

  // At exactly 0x4000000 both version tests below are false, so that pass writes the older layouts
  // and is named "events_old".
  for (std::uint32_t version : {kDefaultFormatVersion, 0x4000000u}) {
    const RecordBuilder part = ActionCommonRecord(common, version > 0x4000000u);
    std::vector<Folder> actions = {
        RecordFolder(3, 1, part),
        RecordFolder(3, 3, RecordBuilder(part).Code(0, 0, 8).Code(0, 4, 2)),
        RecordFolder(3, 18, RecordBuilder(part).U8(1).I32(5).String("Q1")),
        RecordFolder(3, 19, RecordBuilder(part).U8(3).String("1 + 2").String("").U8(0).String("V").U8(1)),
        RecordFolder(3, 20, RecordBuilder(part).Code(0, 4, 1).U32(0).String("a.txt").U8(1)),
        RecordFolder(3, 21, RecordBuilder(part).String("a").String("").String("").String("").String("").String("PUBDIR").U8(0).U8(0)),
        RecordFolder(3, 24, RecordBuilder(part).Code(0, 4, 1)),
        RecordFolder(3, 25, RecordBuilder(part).U8(1).String("URL")),
        RecordFolder(3, 26, RecordBuilder(part).I32(4)),
        ConditionFolder(0x204, "SCORE_VALUE > 1 and V <> \"x\"", "", version > 0x4000002u),
    };
    // The number list is one shorter than the action list: nine for ten actions here, one for two
    // in the second event.
    Folder first = EventFolder(actions, {0, 55, 101, 3, 4, 5, 6, 7, 8});
    Folder second = EventFolder({RecordFolder(3, 1, part), ConditionFolder(0x108, "V", "3", version > 0x4000002u)},
                                {20});
    Folder map = EventMapFolder({MouseTriggerFolder(2), MouseTriggerFolder(0x12), KeyboardTriggerFolder('A'),
                                 DropTriggerFolder({1, 2, 3}), SynchronizationTriggerFolder(700, {1, 2, 3}),
                                 AutoStartTriggerFolder()},
                                {0, 1, 0, 1, 0, 1});
    PublicationWriter w(version);
    w.TopFolder(0).EventList(EventListFolder({first, second})).EventMap(map);
    seeds.emplace_back(version > 0x4000000u ? "events" : "events_old", w.Bytes());
  }
  {
    PublicationWriter w;
    // The first action is cut to 6 bytes, and the map below has one number for two triggers where
    // the full map has one for each.
    Folder broken = EventFolder({RecordFolder(3, 1, RecordBuilder(base).Truncate(6)), RecordFolder(3, 6, base),
                                 RecordFolder(3, 1, base)},
                                {1, 2});
    w.TopFolder(0)
        .EventList(EventListFolder({broken}))
        .EventMap(EventMapFolder({RecordFolder(3, 14, RecordBuilder().U8(1)), MouseTriggerFolder(2)}, {0}));
    seeds.emplace_back("broken", w.Bytes());
  }
  return seeds;
}

}  // namespace kst_test
