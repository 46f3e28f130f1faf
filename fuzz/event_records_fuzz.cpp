// A publication file is outside input: an object's event list and event map
// must read, copy, bind and fire without fault whatever the records say. The
// input is a whole file; top folder 0 holds the two keyless folders as an
// object's folder does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/events.h"
#include "engine/page_instance.h"
#include "engine/score_manager.h"
#include "engine/triggers.h"
#include "foundation/class_registry.h"
#include "kstfile/compiled_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/recording_app.h"

namespace {

// Delivers nothing: evaluates each posted condition as the tick would, then
// drops the action.
class EvaluatingApp : public kst_test::RecordingApp {
 public:
  void PostAction(std::uint32_t, KSTObjectAction* action, KSTEventCondition* condition) override {
    std::unique_ptr<KSTObjectAction> ownedAction(action);
    std::unique_ptr<KSTEventCondition> ownedCondition(condition);
    if (condition != nullptr) condition->Evaluate();
  }
};

bool Setup() {
  KSTRegisterAllClasses(KSTClassRegistry::Instance());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Setup();
  (void)ready;
  KSTScoreManager manager;
  EvaluatingApp app;
  app.scoreManager = &manager;

  KSTCompiledFile file(std::make_unique<kst_test::MemoryFile>(std::vector<std::uint8_t>(data, data + size)));
  if (!file.Open(false, false)) return 0;
  KSTEventList events;
  KSTEventMap map;
  const std::uint8_t key[4] = {0, 0, 0, 0};
  try {
    file.OpenFolder(key, 4, false, true, false);
    events.Read(file);
    map.Read(file);
  } catch (const KSTFileException&) {
  }

  KSTEventList eventCopy;
  eventCopy.CopyFrom(events);
  KSTEventMap mapCopy;
  mapCopy.CopyFrom(map);
  KSTPageInstance instance;
  instance.SetView(nullptr, KSTObjectCode{0, 3, 1});
  instance.SetPageCode(KSTObjectCode{0, 4, 1});
  eventCopy.BindToInstance(instance);

  const std::unique_ptr<KSTTrigger> live[] = {
      std::make_unique<KSTMouseTrigger>(2),
      std::make_unique<KSTMouseTrigger>(0x12),
      std::make_unique<KSTKeyboardTrigger>('a'),
      std::make_unique<KSTDropTrigger>(KSTObjectCode{1, 2, 3}),
      std::make_unique<KSTSynchronizationTrigger>(700, KSTObjectCode{1, 2, 3}),
      std::make_unique<KSTAutoStartTrigger>(),
  };
  for (const auto& trigger : live) {
    for (std::size_t n = 0; n < mapCopy.GetCount(); ++n) {
      const std::uint16_t index = mapCopy.FindEvent(*trigger, n);
      if (index == KSTEventMap::kNoEvent) break;
      if (const KSTEvent* event = eventCopy.GetAt(index)) event->Fire();
    }
  }
  return 0;
}
