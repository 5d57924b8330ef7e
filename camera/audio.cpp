/*
 * Answers audio calls with failure codes after passing a description to KORVEX_PENDING; no sound
 * hardware is touched. The volume, playback and microphone handlers also report -1000 through
 * Rs232_ReportResult and return what it gives back.
 */
#include "camera/audio.h"

#include "control/rs232.h"
#include "core/pending.h"

int32_t Cal_Aud_Max_Levels = 16;

int Audio_Init() {
  KORVEX_PENDING("audio mixer set-up");
  return -2;
}
int Audio_SetControl(int, const long *, int, uint8_t) {
  KORVEX_PENDING("audio control element write");
  return -1;
}
int Audio_SetOutputLevel(int) {
  KORVEX_PENDING("codec output level");
  return -1;
}
int Audio_SetMic(int) {
  KORVEX_PENDING("microphone path");
  return -1;
}
int Audio_SetVolumeLevel(int) {
  KORVEX_PENDING("speaker volume");
  return -1;
}
int SetAudVolume(int, int, int, int) {
  KORVEX_PENDING("volume handler");
  return Rs232_ReportResult(-1000);
}
int PlaybackVolumeUpFun(int, int, int, int) {
  KORVEX_PENDING("playback volume up");
  return Rs232_ReportResult(-1000);
}
int PlaybackVolumeDownFun(int, int, int, int) {
  KORVEX_PENDING("playback volume down");
  return Rs232_ReportResult(-1000);
}
int MicFun(int, int, int, int) {
  KORVEX_PENDING("microphone handler");
  return Rs232_ReportResult(-1000);
}
// Unlike the handlers above, returns -1000 directly and sends no RS-232 report itself.
int AudioTestFun(uint8_t, uint8_t, uint8_t, uint8_t) {
  KORVEX_PENDING("audio test command");
  return -1000;
}
