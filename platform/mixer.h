// The audio mixer (ALSA): the playback volume through the simple mixer
// interface, the microphone gain and switches through control elements.
#pragma once

#include <string_view>

namespace plat {

// Opens the sound card's mixer; 0 or -1.
int MixerOpen();
void MixerClose();
// Playback volume of a simple mixer element, in the element's own range.
int MixerSetPlaybackVolume(std::string_view element, long value);
// Integer or boolean value of a control element (by name); 0 or -1.
int MixerSetControl(std::string_view control, long value);

} // namespace plat
