// GUI task: toolkit loop, input events, OSD keys and the OSD event record.
#pragma once

#include <atomic>
#include <cstdint>

// Window handle of the GUI toolkit (0 = no window).
using WM_HWIN = int32_t;

// OSD key messages (mailbox gCAL_OSD_Mbx).
constexpr int OSD_KEY_ENTER = 1;
constexpr int OSD_KEY_UP = 2;
constexpr int OSD_KEY_DOWN = 3;
constexpr int OSD_KEY_LEFT = 4;
constexpr int OSD_KEY_RIGHT = 5;
constexpr int OSD_KEY_MENU = 6;
constexpr int OSD_KEY_DELETE = 7;
constexpr int OSD_KEY_RELEASE = 8;

// Sends key message code to the OSD; 0, or -1 when it was lost.
int OSD_SendKey(int code);

// Makes a waiting GUI loop run a pass at once.
void OSD_Wake();

// Shows prompt id (show != 0) or hides the prompt (show == 0).
void OSD_ShowPrompt(int id, int show);

// Closes every OSD window (keep 0 unless a caller says otherwise).
void OSD_CloseAll(int keep);
// Busy cursor on / off.
void OSD_BusyStart();
void OSD_BusyStop();

// Starts the GUI task UCGuiMainTask (start-up, after the OSD plane is open).
int GUI_Start();
// Install the idle page handler pair (NULLWidgetEvent / WidgetStartKeyEvent).
void OSD_SetIdlePage();

// Service menu request 1 or 2 for the GUI loop (cleared when it is taken).
extern std::atomic<int> ServiecMenuStart;
