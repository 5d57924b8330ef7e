// Start-up, the thread set, the console receive loop and the exit path.
//
// Exports the process-wide handles created at start-up, the save request,
// the error-code post, the reopen of the command serial device, the three
// start-up threads and the pure board rules (switch value, mains frequency,
// output resolution, gateway repair) used by start-up and by the RS-232 side.
#pragma once

#include "core/osa.h"

#include <atomic>
#include <cstdint>
#include <sys/types.h>

// ---- Process-wide handles ---------------------------------------------------

// Descriptor of "/dev/kvxtty" (RS-232 reply channel); negative when it could
// not be opened, replies are then lost.
extern std::atomic<int> RS232fd;
// Held while the command serial device is being closed and reopened.
extern OSA_MutexHndl Rs232Mutexid;
// 1 while the command serial device is being reopened.
extern std::atomic<int> Rs232_Reset;

// System V queues to the video server (keys 74565, 14073, 1412201190).
extern int Msgqid;
extern int SysMsgqid;
extern int Alarmqid;

// Video server shared memory (key 12930021, 110592 bytes), null until attached.
extern uint8_t *avServerShareMem;
// Web firmware-upgrade record (key 622617, 48 bytes), null until attached.
extern uint8_t *korvexWebFWHandle;

// Contiguous-memory exchange records (zero-filled at start-up, null if the
// allocation failed): thumbnail records (352 bytes each), exposure record
// (18 bytes), image-mode record (28 bytes), defective-pixel table (1280 bytes).
extern uint8_t *gGridChoice;
extern uint8_t *gGridInfo;
extern uint8_t *gBrightMsgBuf;
extern uint8_t *gModeMsgBuf;
extern uint8_t *BadPixel_Position;

constexpr size_t kGridRecordSize = 352;
constexpr size_t kBrightMsgSize = 18;
constexpr size_t kModeMsgSize = 28;
constexpr size_t kBadPixelSize = 1280;

// Fitted video processor: 0 = FS403 board, 1 = MDIN325 board.
extern uint16_t bVideoChip;
// Display mode 0..8 of the OSD/playback side; 8 while booting.
extern std::atomic<int> DisplayMode;
// 0 until start-up is complete; commands are ignored while it is 0.
extern std::atomic<int> MainTskOn;
// Set to 1 by the exit-application command; ends the receive loop.
extern std::atomic<uint16_t> Exit_Flag;
// 1 while a firmware update is being written.
extern std::atomic<int> gSI_FWUpdateFlag;
// Power state: 0 standby, 1 powering on, 2 on, 3 powering off.
extern std::atomic<int> SysStatus;
// Process id of the FPGA-link reader child (0 when not started).
extern pid_t IR_Send_Pid;

// Output timing from the board switches: 1 = 60 Hz output, 0 = 50 Hz.
extern std::atomic<int> VGA_HZ;
// Mains frequency code last derived: 0 = 50 Hz, 1 = 60 Hz (99 until start-up
// derives it; 77 and 99 are shown as such by the service menu).
extern std::atomic<int> wACFreqByAutoDetect;
// 1 once the video server reported its output link reset at start-up.
extern std::atomic<int> ResetLVDSErr_Flag;

// Set bit 0 = save the power-on settings now. Created by LastMemory_Save_Main.
extern OSA_FlgHndl LastMemoryEventFlg;

// ---- Services for the other units ----------------------------------------

// Ask the settings saver to write the power-on settings within its next pass.
void Settings_RequestSave();
// Post an error code to the error-code log (queue ErrMsgid, type 1, 4 bytes).
// Returns 0, or -1 when the message could not be queued.
int ErrorCode_Post(int code);
// Close and reopen "/dev/kvxtty" (power-off sequence).
void Rs232_Reopen();
// Baud-rate selection of "/dev/kvxtty" (device request 1 with 0 or 1).
int Rs232_SetBaud(int selection);

// Exit application (RS-232 command 0xF3): stops the host-message threads,
// restores the console, stops the FPGA-link child, frees the start-up records
// and sets Exit_Flag. The receive loop ends after the next byte.
void KorvexMain_ExitApplication();

// ---- Start-up threads --------------------------------------------------------

void *ErrorCode_Thr_Main(void *);
void *LastMemory_Save_Main(void *);
void *Stadby_Thr_Main(void *);

// ---- Board rules ---------------------------------------------------------------

// Board switch value from the GPIO levels 58..61 (1 = high) and the FPGA's
// switch byte (byte 17 of Slvae_Msg): inverted lines in bits 0, 1, 2 and 4,
// bit 3 when bit 0 of the FPGA byte is 0, bit 5 when its bit 1 is 0.
constexpr uint16_t DipSwitch_Value(int gpio58, int gpio59, int gpio60, int gpio61,
                                   uint8_t fpgaSwitch) {
  uint16_t v = 0;
  if (!gpio58) v |= 0x01;
  if (!gpio59) v |= 0x02;
  if (!gpio60) v |= 0x04;
  if (!gpio61) v |= 0x10;
  if ((fpgaSwitch & 0x01) == 0) v |= 0x08;
  if ((fpgaSwitch & 0x02) == 0) v |= 0x20;
  return v;
}

// Mains frequency from the switch value: 1 (60 Hz), 0 (50 Hz) when bit 3 is set.
constexpr int MainsFrequency_FromDip(uint16_t dip) {
  return (dip & 0x08) ? 0 : 1;
}

// Output resolution chosen by bits 0..2 of the switch value.
struct OutputResolutionChoice {
  int width;
  int height;
  int osdWidth;
  int osdHeight;
  uint16_t outputResolution; // index stored in the settings record
  int fpgaFrame;             // fixed FPGA frame announcing it
};
constexpr OutputResolutionChoice OutputResolution_FromDip(uint16_t dip, int vgaHz) {
  const bool b0 = dip & 0x01, b1 = dip & 0x02, b2 = dip & 0x04;
  if (b0 && !b1 && !b2) return {1920, 1080, 960, 540, 6, vgaHz == 1 ? 11 : 12};
  if (!b0 && b1 && b2) return {1600, 1200, 800, 600, 5, 13};
  if (!b0 && b1 && !b2) return {1280, 800, 640, 400, 4, 7};
  if (!b0 && !b1 && b2) return {1280, 1024, 640, 512, 3, 8};
  return {1024, 768, 512, 384, 0, 6};
}
// Video type for the FS403 set-up: 1 when bit 5 is clear.
constexpr int VideoType_FromDip(uint16_t dip) {
  return (dip & 0x20) ? 0 : 1;
}
// Output timing: 1 (60 Hz) when bit 3 is clear.
constexpr int VgaHz_FromDip(uint16_t dip) {
  return (dip & 0x08) ? 0 : 1;
}

// Gateway repair: a gateway of 0.0.0.0 or 255.255.255.255 becomes the first
// three octets of the IP address followed by 254. Octets most significant first.
// Returns true when the gateway was changed.
constexpr bool Gateway_Repair(const uint16_t ip[4], uint16_t gw[4]) {
  uint32_t g = 0;
  for (int i = 0; i < 4; ++i) g = (g << 8) | (gw[i] & 0xFFu);
  if (g != 0 && g != 0xFFFFFFFFu) return false;
  gw[0] = ip[0];
  gw[1] = ip[1];
  gw[2] = ip[2];
  gw[3] = 254;
  return true;
}

// ---- Board reads (start-up, service menu, RS-232) ------------------------------------

// Reads the board switches (GPIO 58..61) and the FPGA's switch byte (fixed
// frame 17, then up to 99 x 10 ms for the reply) and returns the switch value.
uint16_t DipSwitch_Read();
// acFrequency of the settings record and wACFreqByAutoDetect from dipSwitch.
void MainsFrequency_Derive();
// CvideoType, VGA_HZ, the OSD planes, OsdWidth x OsdHight and the FPGA frame
// of the output chosen by dipSwitch; stores outputResolution.
void OutputResolution_Select();

// ---- Receive loop -------------------------------------------------------------------

// Reads fd byte by byte until Exit_Flag is set, handing A0..AF frames to the
// RS-232 dispatcher and A4..AB frames to the sensor-module link.
void KorvexMain_ReceiveLoop(int fd);
// After the loop: waits in 100 ms steps while gSI_FWUpdateFlag is set.
void KorvexMain_WaitFirmwareUpdate();

// Milliseconds from the start of KorvexMain to the receive loop (0 until then).
extern std::atomic<uint32_t> gStartupDuration_ms;

// ---- Entry -----------------------------------------------------------------------

// Runs the whole start-up order, then the RS-232 receive loop; returns when
// the exit command has been received (and no firmware update is in progress).
int KorvexMain();
