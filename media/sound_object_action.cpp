#include "media/sound_object_action.h"

#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

namespace {

// Every field is optional: the first one missing ends the record, and it and
// the fields after it keep their defaults.
template <class Read>
void Optional(Read&& read) {
  try {
    read();
  } catch (const KSTFileNonFatalException&) {
  }
}

}  // namespace

KSTSoundObjectAction::KSTSoundObjectAction(const KSTSoundObjectAction& other) : KSTObjectAction(other) {
  switch (GetActionCode()) {
    case 200:
      start = other.start;
      end = other.end;
      repeat = other.repeat;
      break;
    case 201:
      fadeTime = other.fadeTime;
      channels = other.channels;
      break;
    case 300:
      relative = other.relative;
      level = other.level;
      time = other.time;
      channels = other.channels;
      break;
    default:
      break;
  }
}

void KSTSoundObjectAction::ReadFields(KSTFile& file) {
  switch (GetActionCode()) {
    case 200:
      Optional([&] { start = file.ReadI32(); });
      Optional([&] { end = file.ReadI32(); });
      Optional([&] { repeat = file.ReadU16(); });
      break;
    case 201:
      Optional([&] { fadeTime = file.ReadI32(); });
      Optional([&] { channels = file.ReadU8(); });
      break;
    case 300:
      Optional([&] { relative = file.ReadU8(); });
      Optional([&] { level = file.ReadI16(); });
      Optional([&] { time = file.ReadI32(); });
      Optional([&] { channels = file.ReadU8(); });
      break;
    default:
      break;
  }
}
