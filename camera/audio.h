// Audio path: mixer set-up, speaker volume through the digital potentiometer,
// codec output level, microphone, test tone, and their handlers.
#pragma once

#include <cstdint>

// Highest speaker volume level (initially 16; set again by the mixer set-up).
extern int32_t Cal_Aud_Max_Levels;

// Mixer set-up at start-up: 0, -2 or the sound system's error.
int Audio_Init();
// Writes control element `element` of card "default". 0 or the error.
int Audio_SetControl(int element, const long *values, int n, uint8_t mask);
// Codec output level; 0 mutes.
int Audio_SetOutputLevel(int level);
// Microphone path; level 0 = off. Nothing when the level is already applied.
int Audio_SetMic(int level);
// Speaker volume level 0..Cal_Aud_Max_Levels through the potentiometer.
int Audio_SetVolumeLevel(int level);

// Handlers (function table): value, how (0 down, 1 up, 2 set), quiet.
int SetAudVolume(int value, int how, int quiet, int p4);
int PlaybackVolumeUpFun(int p1, int p2, int p3, int p4);
int PlaybackVolumeDownFun(int p1, int p2, int p3, int p4);
// p1 1 = microphone on, 0 = off.
int MicFun(int p1, int p2, int p3, int p4);
// RS-232 command 0x05 (command byte, p1, p2, p3).
int AudioTestFun(uint8_t cmd, uint8_t p1, uint8_t p2, uint8_t p3);
