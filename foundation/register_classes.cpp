// Every stored class of the program, by class code. A class whose code is
// here with a null factory has not been built yet: its code stays unknown
// and readers drop what carries it. When a class lands, include its header
// and put its factory in its row.

#include "foundation/class_registry.h"

#include "engine/chapter.h"
#include "engine/page.h"
#include "engine/publication.h"
#include "engine/record_classes.h"
#include "media/sound_object_action.h"

namespace {

struct Registration {
  std::int16_t group;
  std::int16_t classId;
  KSTClassRegistry::Factory factory;
};

// Factories that ignore their arguments and give the object its class's own
// code with instance 0 (the publication, events, conditions, the score and
// store-information actions, the automatic-start trigger and the transition
// records) are written beside their classes.
const Registration kRegistrations[] = {
    // The publication's structure and the animation controller.
    {0, 1, &KSTMakeStoredObject<KSTPlayerPublication>},  // always the code (0,1,0)
    {0, 2, &KSTMakeStoredObject<KSTPlayerChapter>},
    {0, 4, &KSTMakeStoredObject<KSTPlayerPage>},
    {0, 9, nullptr},   // KSTPlayerAnimationController
    // Visible page objects.
    {1, 0, nullptr},   // KSTPlayerBackground
    {1, 1, nullptr},   // KSTPlayerFrame
    {1, 2, nullptr},   // KSTPlayerButton
    {1, 3, nullptr},   // KSTPlayerImage
    {1, 4, nullptr},   // KSTPlayerText
    {1, 5, nullptr},   // KSTPlayerVideo
    {1, 6, nullptr},   // KSTPlayerImage (the factory of 1/3)
    {1, 7, nullptr},   // KSTPlayerSimpleHotSpot
    {1, 8, nullptr},   // KSTPlayerSlideshow
    {1, 9, nullptr},   // KSTPlayerBorder
    {1, 16, nullptr},  // KSTPlayerScrollbar
    {1, 17, nullptr},  // KSTPlayerBrowser
    // Sound objects.
    {2, 0, nullptr},   // KSTPlayerWaveObject
    {2, 1, nullptr},   // KSTPlayerMidiObject
    {2, 2, nullptr},   // KSTPlayerCDAudioObject
    // Records: events, conditions, actions, triggers, transitions.
    {3, 0, nullptr},   // KSTEvent
    {3, 1, nullptr},   // KSTObjectAction
    {3, 2, nullptr},   // KSTGraphicalObjectAction
    {3, 3, nullptr},   // KSTPlayerGotoPageAction
    {3, 4, &KSTMakeStoredObject<KSTSoundObjectAction>},
    {3, 5, nullptr},   // KSTVideoObjectAction
    {3, 7, nullptr},   // KSTBlockFX::BlockFXProperties
    {3, 8, nullptr},   // KSTBlindFX::BlindFXProperties
    {3, 9, nullptr},   // KSTScrollFX::ScrollFXProperties
    {3, 10, nullptr},  // KSTFadeFX::FadeFXProperties
    {3, 11, nullptr},  // KSTPixelFX::PixelFXProperties
    {3, 13, nullptr},  // KSTScrollbarObjectAction
    {3, 14, nullptr},  // KSTMouseTrigger
    {3, 15, nullptr},  // KSTKeyboardTrigger
    {3, 16, nullptr},  // KSTDropTrigger
    {3, 17, nullptr},  // KSTSynchronizationTrigger
    {3, 18, nullptr},  // KSTScoreObjectAction
    {3, 19, nullptr},  // KSTStoreInfoObjectAction
    {3, 20, nullptr},  // KSTPrinterAction
    {3, 21, nullptr},  // KSTLaunchAction
    {3, 22, nullptr},  // KSTAutoStartTrigger
    {3, 23, nullptr},  // KSTEventCondition
    {3, 24, nullptr},  // KSTBookmarkAction
    {3, 25, nullptr},  // KSTBrowserAction
    {3, 26, nullptr},  // KSTFrameStreamObjectAction
    {3, 27, nullptr},  // KSTSlideFX::SlideFXProperties
    {3, 28, nullptr},  // KSTZoomFX::ZoomFXProperties
    {3, 29, nullptr},  // KSTShapeFX::ShapeFXProperties
    // Resource objects.
    {4, 0, nullptr},   // KSTPlayerExternalResourceObject
    {4, 1, nullptr},   // KSTPlayerInternalResourceObject
};

}  // namespace

void KSTRegisterAllClasses(KSTClassRegistry& registry) {
  for (const Registration& r : kRegistrations) {
    if (r.factory != nullptr) registry.Register(r.group, r.classId, r.factory);
  }
  // Events, conditions, triggers and action records (their rows above stay
  // empty).
  KSTRegisterEngineRecordClasses(registry);
}
