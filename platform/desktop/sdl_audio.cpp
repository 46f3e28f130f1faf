#include "platform/desktop/sdl_audio.h"

#include <SDL.h>

#include "platform/media/audio_mix.h"

namespace plat {
namespace {

class SdlAudioOutput : public MixedAudioOutput {
 public:
  explicit SdlAudioOutput(std::function<void()> wake) : MixedAudioOutput(nullptr) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms a callback
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device may keep its own rate: we resample once, ourselves.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return;
    mix_ = std::make_shared<AudioMix>(have.freq, std::move(wake));
    SDL_PauseAudioDevice(device_, 0);
  }

  ~SdlAudioOutput() override {
    if (device_) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlAudioOutput*>(self);
    auto frames = static_cast<std::size_t>(len) / (2 * sizeof(float));
    // The mix is set before the device starts and outlives it.
    out->mix_->Render(reinterpret_cast<float*>(stream), frames);
  }

  bool initialised_ = false;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(std::function<void()> wake) {
  return std::make_unique<SdlAudioOutput>(std::move(wake));
}

}  // namespace plat
