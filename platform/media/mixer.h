#pragma once
// The mixer calls, answered by our own mixer: one device whose destination
// (the speakers) has up to three source lines, wave out, synthesizer and
// compact disc, each with one volume control in 0..65535 per channel. The
// volumes are gain stages applied to our own output (wave devices, and the
// synthesizer and CD audio as they come); the user's system mixer is never
// touched. Which lines exist, their channels and their first volumes are set
// per run (SetMixerSetup), so tests can have none, mono, stereo or failing
// lines. The calls are made on the engine thread; LineGain may be read from
// any thread.

#include <array>

#include "platform/media/audio_output.h"
#include "platform/media/wave_out.h"

namespace plat {

struct MixerTag;
struct MixerObjTag;
using HMIXER = Handle<MixerTag>;
// A mixer handle, or a device id with MIXER_OBJECTF_MIXER.
struct HMIXEROBJ : Handle<MixerObjTag> {
  using Handle::Handle;
  constexpr HMIXEROBJ() = default;
  constexpr HMIXEROBJ(HMIXER h) : Handle(h.value) {}  // NOLINT: converts like the handle it is
};

inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
inline constexpr MMRESULT MIXERR_INVALVALUE = 1026;

inline constexpr DWORD MIXER_OBJECTF_HANDLE = 0x80000000;
inline constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000;
inline constexpr DWORD MIXER_OBJECTF_HMIXER = MIXER_OBJECTF_HANDLE | MIXER_OBJECTF_MIXER;
inline constexpr DWORD MIXER_OBJECTF_WAVEOUT = 0x10000000;
inline constexpr DWORD MIXER_OBJECTF_TYPEMASK = 0xF0000000;

inline constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0x00000000;
inline constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 0x00000001;
inline constexpr DWORD MIXER_GETLINEINFOF_LINEID = 0x00000002;
inline constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
inline constexpr DWORD MIXER_GETLINEINFOF_TARGETTYPE = 0x00000004;
inline constexpr DWORD MIXER_GETLINEINFOF_QUERYMASK = 0x0000000F;

inline constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0x00000000;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 0x00000001;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
inline constexpr DWORD MIXER_GETLINECONTROLSF_QUERYMASK = 0x0000000F;

inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_LISTTEXT = 0x00000001;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_QUERYMASK = 0x0000000F;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_CUSTOM = 0x00000001;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_QUERYMASK = 0x0000000F;

inline constexpr DWORD MIXERLINE_LINEF_ACTIVE = 0x00000001;
inline constexpr DWORD MIXERLINE_LINEF_DISCONNECTED = 0x00008000;
inline constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;

inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x00000004;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x00001004;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x00001005;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x00001008;

inline constexpr DWORD MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr DWORD MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr DWORD MIXERLINE_TARGETTYPE_MIDIOUT = 3;
inline constexpr DWORD MIXERLINE_TARGETTYPE_AUX = 5;

inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;

struct MIXERCAPSA {
  WORD wMid = 0;
  WORD wPid = 0;
  MMVERSION vDriverVersion = 0;
  CHAR szPname[MAXPNAMELEN] = {};
  DWORD fdwSupport = 0;
  DWORD cDestinations = 0;
};
using MIXERCAPS = MIXERCAPSA;

struct MIXERLINEA {
  DWORD cbStruct = 0;
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  DWORD_PTR dwUser = 0;
  DWORD dwComponentType = 0;
  DWORD cChannels = 0;
  DWORD cConnections = 0;
  DWORD cControls = 0;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS] = {};
  CHAR szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    DWORD dwType = 0;
    DWORD dwDeviceID = 0;
    WORD wMid = 0;
    WORD wPid = 0;
    MMVERSION vDriverVersion = 0;
    CHAR szPname[MAXPNAMELEN] = {};
  } Target;
};
using MIXERLINE = MIXERLINEA;

struct MIXERCONTROLA {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS] = {};
  CHAR szName[MIXER_LONG_NAME_CHARS] = {};
  union {
    struct {
      LONG lMinimum;
      LONG lMaximum;
    } s;
    struct {
      DWORD dwMinimum;
      DWORD dwMaximum;
    } u;
    DWORD dwReserved[6];
  } Bounds{};
  union {
    DWORD cSteps;
    DWORD cbCustomData;
    DWORD dwReserved[6];
  } Metrics{};
};
using MIXERCONTROL = MIXERCONTROLA;

struct MIXERLINECONTROLSA {
  DWORD cbStruct = 0;
  DWORD dwLineID = 0;
  union {
    DWORD dwControlID;
    DWORD dwControlType;
  } u{};
  DWORD cControls = 0;
  DWORD cbmxctrl = 0;
  MIXERCONTROLA* pamxctrl = nullptr;
};
using MIXERLINECONTROLS = MIXERLINECONTROLSA;

struct MIXERCONTROLDETAILS {
  DWORD cbStruct = 0;
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  union {
    DWORD hwndOwner;  // a window handle's value
    DWORD cMultipleItems;
  } u{};
  DWORD cbDetails = 0;
  void* paDetails = nullptr;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue = 0;
};

// Mixer devices: 1, or 0 in a setup without one.
UINT mixerGetNumDevs();
// Only CALLBACK_NULL is supported (no change notices).
MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT mixerClose(HMIXER hmx);
MMRESULT mixerGetDevCapsA(UINT_PTR uMxId, MIXERCAPSA* pmxcaps, UINT cbmxcaps);
// hmxobj: a device id (MIXER_OBJECTF_MIXER) or an open handle
// (MIXER_OBJECTF_HMIXER).
MMRESULT mixerGetLineInfoA(HMIXEROBJ hmxobj, MIXERLINEA* pmxl, DWORD fdwInfo);
// With MIXER_GETLINECONTROLSF_ALL, the first cControls controls of the line
// (fewer when it has fewer) are written.
MMRESULT mixerGetLineControlsA(HMIXEROBJ hmxobj, MIXERLINECONTROLSA* pmxlc, DWORD fdwControls);
// The volume's values, MIXERCONTROLDETAILS_UNSIGNED per channel. cChannels
// is the line's channel count, or 1 for all channels as one value (the
// louder one when read; every channel when written).
MMRESULT mixerGetControlDetailsA(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);
MMRESULT mixerSetControlDetails(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails);

inline MMRESULT mixerGetDevCaps(UINT_PTR id, MIXERCAPSA* caps, UINT cb) { return mixerGetDevCapsA(id, caps, cb); }
inline MMRESULT mixerGetLineInfo(HMIXEROBJ o, MIXERLINEA* line, DWORD flags) { return mixerGetLineInfoA(o, line, flags); }
inline MMRESULT mixerGetLineControls(HMIXEROBJ o, MIXERLINECONTROLSA* lc, DWORD flags) {
  return mixerGetLineControlsA(o, lc, flags);
}
inline MMRESULT mixerGetControlDetails(HMIXEROBJ o, MIXERCONTROLDETAILS* cd, DWORD flags) {
  return mixerGetControlDetailsA(o, cd, flags);
}

// How one line of our mixer looks for a run.
enum class MixerLineKind {
  Absent,   // not found by component type
  Mono,     // one channel
  Stereo,   // two channels
  Failing,  // found, with its volume control, but reading or writing it fails
};

struct MixerLineSetup {
  MixerLineKind kind = MixerLineKind::Stereo;
  WORD left = 0xFFFF;  // the first volumes (a mono line uses left)
  WORD right = 0xFFFF;
};

struct MixerSetup {
  bool hasDevice = true;
  // Indexed by MixerLine: wave out, synthesizer, compact disc.
  std::array<MixerLineSetup, 3> lines{};

  // Every line of one kind (Absent with no device for "none").
  static MixerSetup All(MixerLineKind kind, WORD volume = 0xFFFF);
  MixerLineSetup& Line(MixerLine l) { return lines[static_cast<int>(l)]; }
};

// Replaces the mixer (closing its handles); the default is a device with
// three stereo lines at full volume.
void SetMixerSetup(const MixerSetup& setup);

// The gain a line applies now, 0..65535 per channel (a mono line's value on
// both); 65535 when the line is absent. Thread-safe, lock-free.
struct MixerGain {
  WORD left = 0xFFFF;
  WORD right = 0xFFFF;
};
MixerGain LineGain(MixerLine line);

}  // namespace plat
