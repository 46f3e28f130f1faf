#pragma once
// The desktop's audio output: one SDL audio device in float stereo at the
// device's own rate, fed by the output mix (platform/media/audio_mix.h).
// Wave devices opened by the engine become streams of the mix; the gains of
// our mixer are applied in SDL's audio callback. When no audio device can
// be opened the output has no device, and the engine plays nothing.

#include <functional>
#include <memory>

#include "platform/media/audio_output.h"

namespace plat {

// `wake` is called on SDL's audio thread when a buffer has finished, so the
// engine thread pumps the notice (the back end passes its thread-safe Wake).
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(std::function<void()> wake);

}  // namespace plat
