/*
 * Copies and reads a sound action by its action code, touching only the fields that code uses. The
 * two switches must stay in step: a field that ReadFields fills but the copy constructor skips
 * would silently fall back to its default in every Clone, which copies through that constructor.
 */
#include "media/sound_object_action.h"

#include "foundation/exceptions.h"
#include "kstfile/kst_file.h"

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

// The reads consume the file in stored order, so moving one or changing its width would shift all
// that follow.
void KSTSoundObjectAction::ReadFields(KSTFile& file) {
  switch (GetActionCode()) {
    case 200:
      KSTReadOptional([&] { start = file.ReadI32(); });
      KSTReadOptional([&] { end = file.ReadI32(); });
      KSTReadOptional([&] { repeat = file.ReadU16(); });
      break;
    case 201:
      KSTReadOptional([&] { fadeTime = file.ReadI32(); });
      KSTReadOptional([&] { channels = file.ReadU8(); });
      break;
    case 300:
      KSTReadOptional([&] { relative = file.ReadU8(); });
      KSTReadOptional([&] { level = file.ReadI16(); });
      KSTReadOptional([&] { time = file.ReadI32(); });
      KSTReadOptional([&] { channels = file.ReadU8(); });
      break;
    default:
      break;
  }
}
