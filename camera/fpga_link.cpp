#include "camera/fpga_link.h"

#include "core/pending.h"
#include "core/settings.h"
#include "platform/serial.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr const char *kFpgaDevice = "/dev/tts/0";

// Opens the link as every transmission does: read/write, non-blocking and
// without becoming the controlling terminal, then back to blocking writes.
plat::SerialPort OpenFpgaLine() {
  plat::SerialPort port(kFpgaDevice, O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (port.ok()) plat::SerialSetBlocking(port.get(), true);
  return port;
}

} // namespace

int FpgaSend(uint8_t cmd, uint8_t a1, uint8_t a2, uint8_t a3) {
  const uint8_t frame[6] = {0xC1, cmd, a1, a2, a3, 0xCE};
  plat::SerialPort port = OpenFpgaLine();
  if (!port.ok()) return -1; // the frame is lost
  ssize_t n;
  do {
    n = write(port.get(), frame, sizeof frame);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof frame) ? 0 : -1;
}

constexpr std::array<FpgaFixedFrame, kFpgaFixedFrames> FpgaFixedFrameTable{{
    {true, 0x00, 0, 0, 0},    // 0
    {true, 0x01, 0, 0, 0},    // 1
    {true, 0x03, 0, 0, 0},    // 2
    {true, 0x13, 0, 0, 0},    // 3
    {true, 0x04, 0, 0, 0},    // 4 signal detection request
    {true, 0x05, 0, 0, 0},    // 5 version request
    {true, 0x80, 0, 0, 0},    // 6
    {true, 0x90, 0, 0, 0},    // 7
    {true, 0xA0, 0, 0, 0},    // 8
    {true, 0xB0, 0, 0, 0},    // 9
    {true, 0xB1, 0, 0, 0},    // 10
    {true, 0xC0, 0, 0, 0},    // 11
    {true, 0xC1, 0, 0, 0},    // 12
    {true, 0xD0, 0, 0, 0},    // 13
    {true, 0x09, 0, 0, 0},    // 14 lamp on
    {true, 0x09, 1, 0, 0},    // 15 backlight
    {true, 0x09, 2, 0, 0},    // 16 lamp off
    {true, 0x0A, 0, 0, 0},    // 17 DIP switch request
    {true, 0x0C, 0, 0, 0},    // 18
    {true, 0x14, 2, 0, 0},    // 19
    {true, 0x14, 2, 1, 0},    // 20
    {true, 0x16, 1, 0, 0},    // 21 projector type
    {true, 0x16, 3, 0, 0},    // 22
    {true, 0x16, 0, 0, 0},    // 23
    {true, 0x16, 2, 0, 0},    // 24
    {true, 0x0B, 0x10, 0, 0}, // 25
    {true, 0x0B, 1, 0, 0},    // 26
    {false, 0, 0, 0, 0},      // 27 (none)
    {false, 0, 0, 0, 0},      // 28 (none)
    {false, 0, 0, 0, 0},      // 29 (none)
    {true, 0x12, 0x85, 0, 0}, // 30
    {true, 0x12, 0x41, 0, 0}, // 31
    {true, 0x12, 0x44, 0, 0}, // 32
    {true, 0x12, 0x45, 0, 0}, // 33
}};

int FpgaSendFixed(int index) {
  if (index < 0 || index >= kFpgaFixedFrames || !FpgaFixedFrameTable[index].valid) {
    std::puts("Send Error Command to FPGA");
    std::fflush(stdout);
    return -1;
  }
  const FpgaFixedFrame &f = FpgaFixedFrameTable[index];
  return FpgaSend(f.cmd, f.a1, f.a2, f.a3);
}

void KeyToneBeep(uint8_t frequency, uint8_t duration) {
  if (ItemSetting && ItemSetting->keyTone == 1) FpgaSend(23, frequency, duration, 0);
}

int FpgaSerial_Setup(int fd) {
  // 115200 baud, 8N1, receiver on, modem lines ignored, hang-up on close, no
  // hardware flow control; raw in and out; a read returns after 0.1 s or as
  // soon as bytes are there. Unread input is discarded.
  const termios tio = plat::SerialRawSettings(B115200, 0, 1);
  plat::SerialFlushInput(fd);
  return plat::SerialSetAttr(fd, tio, TCSANOW);
}

uint8_t Slvae_Msg[24];
std::atomic<uint8_t> SourceDetectionCmdACK{0};
std::atomic<uint8_t> DipSwitchCmdACK{0};
std::atomic<uint8_t> FS403CmdACK{0};
uint8_t Read_FS403[2];
std::atomic<uint8_t> FpgaRegGet{0};
uint8_t FpgaReturn[2];
std::atomic<int32_t> TouchKeySensor{0};

// ---- Receive side: not built yet ----

int FpgaLinkStart() {
  KORVEX_PENDING("FPGA link reader process and receive threads");
  return -1;
}

void *CAL_FPGA_TskMain(void *) {
  KORVEX_PENDING("FPGA link framing task");
  return nullptr;
}

void *CAL_FPGA_Keypad(void *) {
  KORVEX_PENDING("FPGA touch-key thread");
  return nullptr;
}
