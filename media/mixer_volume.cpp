/*
 * Reads and writes a mixer line's volume through the platform mixer calls, as percentages or as
 * the control's own values. Each public function hands OnFirstDevice a callback; it walks the
 * devices, has FindVolumeControl look up the line's volume control, and stops at the first device
 * where the callback succeeds. Details carries the values in either direction. Nothing is kept
 * between calls, so each one searches again.
 */
#include "media/mixer_volume.h"

#include <algorithm>
#include <functional>

#include "platform/media/mixer.h"

namespace {

// Room for this many controls of a line; a line with more is read as its
// first ones.
constexpr plat::DWORD kMaxControls = 10;

struct VolumeControl {
  plat::UINT device = 0;
  plat::DWORD controlId = 0;
  plat::DWORD channels = 1;
};

// The line's first volume control on that device.
bool FindVolumeControl(plat::UINT device, std::uint32_t componentType, VolumeControl& out) {
  plat::MIXERCAPS caps;
  if (plat::mixerGetDevCaps(device, &caps, sizeof caps) != plat::MMSYSERR_NOERROR) return false;
  plat::MIXERLINE line;
  line.cbStruct = sizeof line;
  line.dwComponentType = componentType;
  // With MIXER_OBJECTF_MIXER the object is a device index, so no mixer handle has to be opened or
  // closed.
  const plat::HMIXEROBJ object(device);
  if (plat::mixerGetLineInfo(object, &line, plat::MIXER_OBJECTF_MIXER | plat::MIXER_GETLINEINFOF_COMPONENTTYPE) !=
      plat::MMSYSERR_NOERROR) {
    return false;
  }
  plat::MIXERCONTROL controls[kMaxControls];
  for (plat::MIXERCONTROL& c : controls) c.cbStruct = sizeof c;
  plat::MIXERLINECONTROLS request;
  request.cbStruct = sizeof request;
  request.dwLineID = line.dwLineID;
  // Limited to the room in controls: a line reporting 14 controls is asked for 10.
  request.cControls = std::min(line.cControls, kMaxControls);
  request.cbmxctrl = sizeof(plat::MIXERCONTROL);
  request.pamxctrl = controls;
  if (request.cControls == 0) return false;
  if (plat::mixerGetLineControls(object, &request, plat::MIXER_OBJECTF_MIXER | plat::MIXER_GETLINECONTROLSF_ALL) !=
      plat::MMSYSERR_NOERROR) {
    return false;
  }
  for (plat::DWORD i = 0; i < request.cControls; ++i) {
    if (controls[i].dwControlType == plat::MIXERCONTROL_CONTROLTYPE_VOLUME) {
      out.device = device;
      out.controlId = controls[i].dwControlID;
      // At least 1, because the callbacks use values[0] without checking for an empty list.
      out.channels = std::max<plat::DWORD>(line.cChannels, 1);
      return true;
    }
  }
  return false;
}

using Values = std::vector<plat::MIXERCONTROLDETAILS_UNSIGNED>;

// The list is sized to the channel count before the call, because the mixer reads or fills one
// value per channel through paDetails. A list that already has that size goes out unchanged on a
// write.
plat::MMRESULT Details(const VolumeControl& control, Values& values, bool write) {
  values.resize(control.channels);
  plat::MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof details;
  details.dwControlID = control.controlId;
  details.cChannels = control.channels;
  details.cbDetails = sizeof(plat::MIXERCONTROLDETAILS_UNSIGNED);
  details.paDetails = values.data();
  const plat::HMIXEROBJ object(control.device);
  const plat::DWORD flags = plat::MIXER_OBJECTF_MIXER | plat::MIXER_GETCONTROLDETAILSF_VALUE;
  return write ? plat::mixerSetControlDetails(object, &details, flags)
               : plat::mixerGetControlDetails(object, &details, flags);
}

// Runs `use` on the line's volume of each device in turn until one succeeds.
bool OnFirstDevice(std::uint32_t componentType, const std::function<bool(const VolumeControl&)>& use) {
  const plat::UINT devices = plat::mixerGetNumDevs();
  for (plat::UINT device = 0; device < devices; ++device) {
    VolumeControl control;
    if (FindVolumeControl(device, componentType, control) && use(control)) return true;
  }
  return false;
}

// Truncates, so a trip through FromPercent can lose a point: 50 becomes 32767, which reads back as
// 49.
std::uint32_t ToPercent(plat::DWORD value) { return static_cast<std::uint32_t>(std::uint64_t{value} * 100 / 65535); }

// Caps at full scale: 120 would give 78642 and is written as 65535.
plat::DWORD FromPercent(std::uint32_t percent) {
  return static_cast<plat::DWORD>(std::min<std::uint64_t>(std::uint64_t{percent} * 65535 / 100, 65535));
}

}  // namespace

bool KSTGetMixerVolume(std::uint32_t componentType, std::uint32_t& left, std::uint32_t& right) {
  return OnFirstDevice(componentType, [&](const VolumeControl& control) {
    Values values;
    if (Details(control, values, false) != plat::MMSYSERR_NOERROR) return false;
    left = ToPercent(values[0].dwValue);
    right = control.channels > 1 ? ToPercent(values[1].dwValue) : left;
    return true;
  });
}

bool KSTSetMixerVolume(std::uint32_t componentType, std::uint32_t left, std::uint32_t right) {
  return OnFirstDevice(componentType, [&](const VolumeControl& control) {
    Values values;
    // The current values are read first so that channels beyond the second are written back as
    // they were.
    if (Details(control, values, false) != plat::MMSYSERR_NOERROR) return false;
    values[0].dwValue = FromPercent(left);
    if (control.channels > 1) values[1].dwValue = FromPercent(right);
    return Details(control, values, true) == plat::MMSYSERR_NOERROR;
  });
}

bool KSTGetMixerRawVolume(std::uint32_t componentType, KSTMixerRawVolume& out) {
  return OnFirstDevice(componentType, [&](const VolumeControl& control) {
    Values values;
    if (Details(control, values, false) != plat::MMSYSERR_NOERROR) return false;
    // Cleared only after a good read, so a failure leaves the caller's values alone.
    out.values.clear();
    for (const auto& v : values) out.values.push_back(v.dwValue);
    return true;
  });
}

bool KSTSetMixerRawVolume(std::uint32_t componentType, const KSTMixerRawVolume& volume) {
  return OnFirstDevice(componentType, [&](const VolumeControl& control) {
    // A device whose line has another channel count is passed over and the search goes on.
    if (volume.values.size() != control.channels) return false;
    Values values;
    for (std::uint32_t v : volume.values) values.push_back({v});
    return Details(control, values, true) == plat::MMSYSERR_NOERROR;
  });
}
