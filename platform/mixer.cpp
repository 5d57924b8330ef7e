// Audio mixer: both boards' backends come with the audio functions.
#include "platform/mixer.h"

#include "core/pending.h"

namespace plat {

int MixerOpen() {
  KORVEX_PENDING("audio mixer");
  return -1;
}
void MixerClose() {}
int MixerSetPlaybackVolume(std::string_view, long) {
  KORVEX_PENDING("audio mixer");
  return -1;
}
int MixerSetControl(std::string_view, long) {
  KORVEX_PENDING("audio mixer");
  return -1;
}

} // namespace plat
