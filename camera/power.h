// Power on, standby and power off: the handler PowerSeting with its two
// sequences, the media stop before standby and the camera steps that run
// inside the power logos.
#pragma once

#include <atomic>
#include <cstdint>

// Set by the RS-232 power-on-with-lamp command (0xB0 with 1); the next
// power-on switches the lamp on and clears it.
extern std::atomic<int32_t> PowerOnWithLampOn;
// Set by the error-code thread whenever an error code was recorded; the end of
// a power-on shows the error LED and clears it.
extern std::atomic<int32_t> ErrorCodeSend;

// Function-table handler (codes 0, 26, 90, 125, 136): p1 1 = power on,
// 0 = power off. Power-off only while on (SysStatus 2), power-on only while
// in standby or powering on (SysStatus 0 or 1); anything else reports -1000
// and changes nothing. Reports and returns 0 or -1000.
int PowerSeting(int p1, int p2, int p3, int p4);

// Stops what the media side is doing before standby (recording, slide show,
// video, thumbnail page, file view) and installs the idle GUI page.
void PowerOffStopMedia();

// Camera steps run by the power-on logo: lens power, focus table, image data
// of the current image mode, rotation.
void PowerOnCameraSetup();
// Camera steps run by the power-off logo: exposure reset, lens power off.
void PowerOffCameraSetup();
