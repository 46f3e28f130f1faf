/*
 * Plays audio without a sound device by working out from timeGetTime how many of the written bytes
 * would have been heard by now. Nothing runs in the background: a stream and the output share a
 * channel, which moves on when a call syncs it to the clock. Write queues bytes, and Sync moves
 * them into the kept record at the format's byte rate. The output holds its own share of each
 * channel, so the record can be read after the stream is gone.
 */
#include "platform/headless/headless_audio.h"

#include "platform/system/clock.h"

namespace plat {

// Shared by the stream and the output, so what was played outlives the
// device and the output can bring a stream up to the clock.
struct HeadlessAudioOutput::Channel {
  Played played;
  std::uint64_t bytesPerSecond = 1;
  std::vector<BYTE> pending;  // written, not yet played, from `head`
  std::size_t head = 0;
  DWORD anchorTime = 0;       // when the stream last started from idle
  std::uint64_t anchorBytes = 0;

  void Sync() {
    Played& p = played;
    if (p.consumed == p.written) return;
    DWORD elapsed = timeGetTime() - anchorTime;
    // Counting from the anchor instead of the last call keeps the division from losing a fraction
    // each time. At 8000 bytes per second, 13 ms after the anchor gives 104 bytes.
    std::uint64_t target = anchorBytes + static_cast<std::uint64_t>(elapsed) * bytesPerSecond / 1000;
    if (target > p.written) target = p.written;
    if (target <= p.consumed) return;
    auto n = static_cast<std::size_t>(target - p.consumed);
    p.bytes.insert(p.bytes.end(), pending.begin() + static_cast<std::ptrdiff_t>(head),
                   pending.begin() + static_cast<std::ptrdiff_t>(head + n));
    head += n;
    p.consumed = target;
    if (head == pending.size()) {
      pending.clear();
      head = 0;
    } else if (head > pending.size() / 2) {
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  }
};

class HeadlessAudioOutput::StreamImpl : public AudioStream {
 public:
  explicit StreamImpl(std::shared_ptr<Channel> channel) : c_(std::move(channel)) {}
  ~StreamImpl() override {
    c_->Sync();
    c_->played.open = false;
  }

  MMRESULT Write(std::span<const BYTE> bytes) override {
    c_->Sync();
    Played& p = c_->played;
    // An idle stream gets a new anchor; otherwise the silent gap would count as playing time and
    // the new bytes would be consumed too early. Sync has to run first to show that the stream ran
    // dry.
    if (p.consumed == p.written) {
      c_->anchorTime = timeGetTime();
      c_->anchorBytes = p.consumed;
    }
    c_->pending.insert(c_->pending.end(), bytes.begin(), bytes.end());
    p.written += bytes.size();
    return MMSYSERR_NOERROR;
  }

  std::uint64_t Consumed() override {
    c_->Sync();
    return c_->played.consumed;
  }

  MMRESULT Reset() override {
    c_->Sync();
    Played& p = c_->played;
    p.dropped += p.written - p.consumed;
    p.consumed = p.written;
    c_->pending.clear();
    c_->head = 0;
    return MMSYSERR_NOERROR;
  }

  std::optional<DWORD> DueIn(std::uint64_t offset) override {
    c_->Sync();
    if (offset <= c_->played.consumed) return 0;
    // The first whole millisecond at which the byte count reaches the offset.
    std::uint64_t need = offset - c_->anchorBytes;
    // Rounds up: 100 bytes at 8000 per second take 12.5 ms, so the answer is 13.
    std::uint64_t at = (need * 1000 + c_->bytesPerSecond - 1) / c_->bytesPerSecond;
    DWORD elapsed = timeGetTime() - c_->anchorTime;
    return at > elapsed ? static_cast<DWORD>(at - elapsed) : 0;
  }

 private:
  std::shared_ptr<Channel> c_;
};

void HeadlessAudioOutput::FailNext(WaveCall call, MMRESULT error, int times) {
  failures_[static_cast<std::size_t>(call)] = {error, times};
}

void HeadlessAudioOutput::ClearFailures() { failures_ = {}; }

MMRESULT HeadlessAudioOutput::Fault(WaveCall call) {
  Failure& f = failures_[static_cast<std::size_t>(call)];
  if (f.remaining == 0) return MMSYSERR_NOERROR;
  // A negative count is not lowered, so that failure lasts until it is replaced or cleared.
  if (f.remaining > 0) --f.remaining;
  return f.error;
}

const HeadlessAudioOutput::Played& HeadlessAudioOutput::Stream(std::size_t index) {
  Channel& c = *channels_.at(index);
  c.Sync();
  return c.played;
}

std::unique_ptr<AudioStream> HeadlessAudioOutput::Open(const WAVEFORMATEX& format, MixerLine line, MMRESULT* error) {
  if (CheckPlayableFormat(format) != MMSYSERR_NOERROR) {
    if (error) *error = WAVERR_BADFORMAT;
    return nullptr;
  }
  auto channel = std::make_shared<Channel>();
  channel->played.format = format;
  channel->played.line = line;
  channel->bytesPerSecond = BytesPerSecond(format);
  channels_.push_back(channel);
  return std::make_unique<StreamImpl>(std::move(channel));
}

}  // namespace plat
