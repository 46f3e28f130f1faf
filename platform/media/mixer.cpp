/*
 * Answers the mixer calls from a model of one device with up to three source lines, and hands
 * their volumes to the audio threads as gains. The calls check the device id or handle with
 * Resolve, turn the caller's id, index or type into a line index, then fill a struct or touch the
 * stored volumes. Setup, volumes and handle generations live in one State without a lock, for the
 * engine thread. Audio threads read g_gains instead, an atomic copy that PublishGain must refresh
 * after a volume or the setup changes.
 */
#include "platform/media/mixer.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace plat {
namespace {

constexpr DWORD kDestinationLineId = 0xFFFF0000;
// Ids stay fixed whichever lines are present: the compact disc is 0x1002 even when the synthesizer
// is absent.
constexpr DWORD kSourceLineIdBase = 0x00001000;  // + the line's index

struct LineInfo {
  const char* shortName;
  const char* name;
  DWORD componentType;
  DWORD targetType;
};

// Indexed by MixerLine, like MixerSetup::lines, the volumes and g_gains; a different order here
// would pair a name with another line's volume.
constexpr LineInfo kLines[3] = {
    {"Wave", "Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERLINE_TARGETTYPE_WAVEOUT},
    {"Synthesizer", "Synthesizer", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, MIXERLINE_TARGETTYPE_MIDIOUT},
    {"CD Audio", "CD Audio", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, MIXERLINE_TARGETTYPE_AUX},
};

// Volumes are DWORDs but stay within 0xFFFF, as the setup supplies WORDs and
// mixerSetControlDetails clamps; PublishGain relies on that when packing.
struct State {
  MixerSetup setup;
  std::array<std::array<DWORD, 2>, 3> volume{};  // per line, left and right
  std::vector<std::uint16_t> generations;        // per handle slot; odd while open
};

State& S() {
  static State state = [] {
    State s;
    s.setup = MixerSetup{};
    for (auto& v : s.volume) v = {0xFFFF, 0xFFFF};
    return s;
  }();
  return state;
}

// Read by audio threads: (right << 16) | left.
std::array<std::atomic<std::uint32_t>, 3> g_gains = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

bool Present(int line) { return S().setup.lines[line].kind != MixerLineKind::Absent; }
DWORD Channels(int line) { return S().setup.lines[line].kind == MixerLineKind::Mono ? 1 : 2; }

// Packs both channels into one word, so a reader cannot get the left of one change with the right
// of another. Left 0x8000 and right 0x4000 are stored as 0x40008000. A mono line repeats its left
// value, and an absent line gives full gain whatever its stored volume.
void PublishGain(int line) {
  const auto& v = S().volume[line];
  DWORD left = v[0];
  DWORD right = Channels(line) == 1 ? v[0] : v[1];
  if (!Present(line)) left = right = 0xFFFF;
  g_gains[line].store((right << 16) | left, std::memory_order_relaxed);
}

template <std::size_t N>
void CopyName(CHAR (&to)[N], const char* name) {
  std::memset(to, 0, N);
  std::strncpy(to, name, N - 1);
}

// A device id or an open handle, by the object flags; MMSYSERR_NOERROR when
// it names our one device.
MMRESULT Resolve(HMIXEROBJ obj, DWORD flags) {
  if (!S().setup.hasDevice) return MMSYSERR_BADDEVICEID;
  switch (flags & MIXER_OBJECTF_TYPEMASK) {
    case MIXER_OBJECTF_MIXER:
      return obj.value == 0 ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
    case MIXER_OBJECTF_HMIXER: {
      std::uint32_t slot = obj.value & 0xFFFFu;
      auto& gens = S().generations;
      // The low half is the slot plus one, so 0 is no handle. The first open gives 0x00010001;
      // closing makes the generation 2 and the next open gives 0x00030001, so the old handle no
      // longer matches. The odd test refuses 0x00020001, which would equal a closed slot's
      // generation.
      if (slot == 0 || slot > gens.size() || gens[slot - 1] != (obj.value >> 16) || !(gens[slot - 1] & 1))
        return MMSYSERR_INVALHANDLE;
      return MMSYSERR_NOERROR;
    }
    default:
      return MMSYSERR_NOTSUPPORTED;
  }
}

int SourceCount() {
  int n = 0;
  for (int i = 0; i < 3; ++i) n += Present(i);
  return n;
}

// -1 for the destination, else the line's index; -2 when there is none.
int LineById(DWORD id) {
  if (id == kDestinationLineId) return -1;
  if (id >= kSourceLineIdBase && id < kSourceLineIdBase + 3 && Present(static_cast<int>(id - kSourceLineIdBase)))
    return static_cast<int>(id - kSourceLineIdBase);
  return -2;
}

// Source numbers count present lines only, unlike line ids. With the synthesizer absent, source 1
// passes over it without counting down and reaches the compact disc, index 2. FillLine does the
// reverse count.
int LineBySource(DWORD source) {
  for (int i = 0; i < 3; ++i)
    if (Present(i) && source-- == 0) return i;
  return -2;
}

// Overwrites everything but cbStruct, the caller's search fields included, so the line must have
// been picked from them before this runs. A negative line means the speakers.
void FillLine(int line, MIXERLINEA* out) {
  DWORD cb = out->cbStruct;
  *out = MIXERLINEA{};
  out->cbStruct = cb;
  out->dwDestination = 0;
  if (line < 0) {
    out->dwLineID = kDestinationLineId;
    out->fdwLine = MIXERLINE_LINEF_ACTIVE;
    out->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    out->cChannels = 2;
    out->cConnections = static_cast<DWORD>(SourceCount());
    out->cControls = 0;
    CopyName(out->szShortName, "Speakers");
    CopyName(out->szName, "Speakers");
    return;
  }
  int source = 0;
  for (int i = 0; i < line; ++i) source += Present(i);
  out->dwSource = static_cast<DWORD>(source);
  out->dwLineID = kSourceLineIdBase + static_cast<DWORD>(line);
  out->fdwLine = MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE;
  out->dwComponentType = kLines[line].componentType;
  out->cChannels = Channels(line);
  out->cControls = 1;
  CopyName(out->szShortName, kLines[line].shortName);
  CopyName(out->szName, kLines[line].name);
  out->Target.dwType = kLines[line].targetType;
  CopyName(out->Target.szPname, "Audio Output");
}

void FillVolumeControl(int line, MIXERCONTROLA* out) {
  DWORD cb = out->cbStruct;
  *out = MIXERCONTROLA{};
  out->cbStruct = cb ? cb : sizeof(MIXERCONTROLA);
  // LineByControl undoes this plus one; 0 is therefore no control.
  out->dwControlID = static_cast<DWORD>(line) + 1;
  out->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  CopyName(out->szShortName, "Volume");
  CopyName(out->szName, "Volume");
  out->Bounds.u.dwMinimum = 0;
  out->Bounds.u.dwMaximum = 0xFFFF;
  out->Metrics.cSteps = 0xFFFF;
}

// The line whose volume control has the id; -1 for none.
int LineByControl(DWORD id) {
  if (id >= 1 && id <= 3 && Present(static_cast<int>(id - 1))) return static_cast<int>(id - 1);
  return -1;
}

// Shared checks for reading and writing a volume. The Failing kind is tested last, so such a line
// still reports bad arguments as such. On MMSYSERR_NOERROR *line is 0 to 2 and each item has room
// for a DWORD.
MMRESULT CheckDetails(HMIXEROBJ obj, const MIXERCONTROLDETAILS* cd, DWORD flags, int* line) {
  if (MMRESULT r = Resolve(obj, flags)) return r;
  if (!cd || cd->cbStruct < sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  *line = LineByControl(cd->dwControlID);
  if (*line < 0) return MIXERR_INVALCONTROL;
  if (cd->cChannels != 1 && cd->cChannels != Channels(*line)) return MMSYSERR_INVALPARAM;
  if (!cd->paDetails || cd->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED)) return MMSYSERR_INVALPARAM;
  if (S().setup.lines[*line].kind == MixerLineKind::Failing) return MMSYSERR_ERROR;
  return MMSYSERR_NOERROR;
}

// The i-th value of a caller's array of cbDetails-sized items.
DWORD* Value(const MIXERCONTROLDETAILS* cd, DWORD i) {
  // Steps by the caller's item size, which may be larger than a DWORD: with cbDetails 8 the second
  // value lies at byte 8.
  return reinterpret_cast<DWORD*>(static_cast<BYTE*>(cd->paDetails) + static_cast<std::size_t>(cd->cbDetails) * i);
}

}  // namespace

MixerSetup MixerSetup::All(MixerLineKind kind, WORD volume) {
  MixerSetup s;
  s.hasDevice = kind != MixerLineKind::Absent;
  for (auto& l : s.lines) l = {kind, volume, volume};
  return s;
}

void SetMixerSetup(const MixerSetup& setup) {
  State& s = S();
  s.setup = setup;
  // PublishGain reads the stored kind and volume, so both are settled before it is called. Without
  // a device each line becomes Absent, which makes its gain full whatever volume the setup gave.
  for (int i = 0; i < 3; ++i) {
    s.volume[i] = {setup.lines[i].left, setup.lines[i].right};
    if (!setup.hasDevice) s.setup.lines[i].kind = MixerLineKind::Absent;
    PublishGain(i);
  }
  // Close every handle: the next generation is even.
  for (auto& g : s.generations)
    if (g & 1) ++g;
}

MixerGain LineGain(MixerLine line) {
  std::uint32_t v = g_gains[static_cast<int>(line)].load(std::memory_order_relaxed);
  return {static_cast<WORD>(v & 0xFFFF), static_cast<WORD>(v >> 16)};
}

UINT mixerGetNumDevs() { return S().setup.hasDevice ? 1 : 0; }

// Reuses the first closed slot before adding one. *phmx is cleared ahead of the later checks, so a
// failed open leaves a null handle. With MIXER_OBJECTF_HMIXER in fdwOpen, uMxId is taken as an
// open handle.
MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
  (void)dwCallback;
  (void)dwInstance;
  if (!phmx) return MMSYSERR_INVALPARAM;
  *phmx = HMIXER{};
  if ((fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
  if (MMRESULT r = Resolve(HMIXEROBJ(uMxId), fdwOpen & ~CALLBACK_TYPEMASK)) return r;
  auto& gens = S().generations;
  std::size_t slot = 0;
  while (slot < gens.size() && (gens[slot] & 1)) ++slot;
  if (slot == gens.size()) {
    // Slot plus one has to fit the low 16 bits of a handle.
    if (gens.size() >= 0xFFFF) return MMSYSERR_NOMEM;
    gens.push_back(0);
  }
  ++gens[slot];  // odd: open
  *phmx = HMIXER((static_cast<std::uint32_t>(gens[slot]) << 16) | static_cast<std::uint32_t>(slot + 1));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
  // Success here also proves the slot is nonzero and in range, which the index below needs.
  if (MMRESULT r = Resolve(HMIXEROBJ(hmx), MIXER_OBJECTF_HMIXER)) return r == MMSYSERR_BADDEVICEID ? MMSYSERR_INVALHANDLE : r;
  auto& g = S().generations[(hmx.value & 0xFFFFu) - 1];
  ++g;  // even: closed
  return MMSYSERR_NOERROR;
}

// Takes no object flags, so the id is tried as device 0 and then as a handle. Values above 32 bits
// are refused before the cast, since cutting them down could yield an open handle's value.
MMRESULT mixerGetDevCapsA(UINT_PTR uMxId, MIXERCAPSA* pmxcaps, UINT cbmxcaps) {
  if (!pmxcaps || cbmxcaps < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  // An open handle may stand for the device it was opened on.
  bool ok = (uMxId == 0 && S().setup.hasDevice) ||
            (uMxId <= 0xFFFFFFFFu &&
             Resolve(HMIXEROBJ(static_cast<std::uint32_t>(uMxId)), MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR);
  if (!ok) return MMSYSERR_BADDEVICEID;
  *pmxcaps = MIXERCAPSA{};
  pmxcaps->vDriverVersion = 0x0100;
  CopyName(pmxcaps->szPname, "Player Mixer");
  pmxcaps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ hmxobj, MIXERLINEA* pmxl, DWORD fdwInfo) {
  if (MMRESULT r = Resolve(hmxobj, fdwInfo)) return r;
  if (!pmxl || pmxl->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  // As in LineById, -2 is not found and -1 the speakers; the searches by type stop once this
  // leaves -2.
  int line = -2;
  switch (fdwInfo & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (pmxl->dwDestination == 0) line = -1;
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      if (pmxl->dwDestination == 0) line = LineBySource(pmxl->dwSource);
      break;
    case MIXER_GETLINEINFOF_LINEID:
      line = LineById(pmxl->dwLineID);
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      if (pmxl->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) line = -1;
      for (int i = 0; i < 3 && line == -2; ++i)
        if (Present(i) && kLines[i].componentType == pmxl->dwComponentType) line = i;
      break;
    case MIXER_GETLINEINFOF_TARGETTYPE:
      for (int i = 0; i < 3 && line == -2; ++i)
        if (Present(i) && kLines[i].targetType == pmxl->Target.dwType) line = i;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  if (line == -2) return MIXERR_INVALLINE;
  FillLine(line, pmxl);
  return MMSYSERR_NOERROR;
}

// A line has at most one control, so a single entry of pamxctrl is written. An unknown line gives
// MIXERR_INVALLINE, while the speakers, which exist but have no controls, give
// MIXERR_INVALCONTROL.
MMRESULT mixerGetLineControlsA(HMIXEROBJ hmxobj, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls) {
  if (MMRESULT r = Resolve(hmxobj, fdwControls)) return r;
  if (!pmxlc || pmxlc->cbStruct < sizeof(MIXERLINECONTROLSA) || pmxlc->cbmxctrl < sizeof(MIXERCONTROLA) ||
      !pmxlc->pamxctrl)
    return MMSYSERR_INVALPARAM;
  switch (fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL: {
      int line = LineById(pmxlc->dwLineID);
      if (line == -2) return MIXERR_INVALLINE;
      if (pmxlc->cControls == 0) return MMSYSERR_INVALPARAM;
      if (line == -1) return MIXERR_INVALCONTROL;  // the speakers have no controls
      FillVolumeControl(line, pmxlc->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      int line = LineByControl(pmxlc->u.dwControlID);
      if (line < 0) return MIXERR_INVALCONTROL;
      pmxlc->dwLineID = kSourceLineIdBase + static_cast<DWORD>(line);
      FillVolumeControl(line, pmxlc->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      int line = LineById(pmxlc->dwLineID);
      if (line == -2) return MIXERR_INVALLINE;
      if (line == -1 || pmxlc->u.dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
      FillVolumeControl(line, pmxlc->pamxctrl);
      return MMSYSERR_NOERROR;
    }
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails) {
  int line = 0;
  if (MMRESULT r = CheckDetails(hmxobj, pmxcd, fdwDetails, &line)) return r;
  // The volume is no list: it has no item texts.
  if ((fdwDetails & MIXER_GETCONTROLDETAILSF_QUERYMASK) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_NOTSUPPORTED;
  const auto& v = S().volume[line];
  // A stereo line read as one value gives the louder side: 0x2000 and 0x6000 read as 0x6000.
  if (Channels(line) == 1) {
    *Value(pmxcd, 0) = v[0];
  } else if (pmxcd->cChannels == 1) {
    *Value(pmxcd, 0) = v[0] > v[1] ? v[0] : v[1];
  } else {
    *Value(pmxcd, 0) = v[0];
    *Value(pmxcd, 1) = v[1];
  }
  return MMSYSERR_NOERROR;
}

// A single value goes to both sides, so reading a stereo line as one channel and writing it back
// loses its balance: 0x2000 and 0x6000 become 0x6000 twice. Values above 0xFFFF are clamped, not
// refused.
MMRESULT mixerSetControlDetails(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails) {
  int line = 0;
  if (MMRESULT r = CheckDetails(hmxobj, pmxcd, fdwDetails, &line)) return r;
  if ((fdwDetails & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_NOTSUPPORTED;
  auto clamp = [](DWORD x) -> DWORD { return x > 0xFFFF ? 0xFFFF : x; };
  auto& v = S().volume[line];
  DWORD left = clamp(*Value(pmxcd, 0));
  DWORD right = pmxcd->cChannels == 1 ? left : clamp(*Value(pmxcd, 1));
  v = {left, right};
  PublishGain(line);
  return MMSYSERR_NOERROR;
}

}  // namespace plat
