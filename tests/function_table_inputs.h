// Shared by the function-table tests: every input of the machine state and
// of the posting rules back to "live picture, nothing open", and reading the
// result reported last.
#pragma once

#include <cstdint>
#include <cstring>

#include "camera/calFunctionTable.h"
#include "camera/capture.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/ExterControl.h"
#include "media/PlayBack.h"
#include "media/ServiceMenu.h"
#include "media/password.h"
#include "osd/annotation.h"
#include "osd/datetime.h"
#include "osd/ethernet_page.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"

inline void ResetInputs() {
  std::memset(ItemSetting, 0, sizeof *ItemSetting);
  DisplayMode = 0;
  hMainFrameWin = 0;
  MsgBox = 0;
  hDateTimeFrameWin = 0;
  hEthernetFrameWin = 0;
  hMainServiceFrame = 0;
  FirmwareHandel = 0;
  KeyPadDetectStart = 0;
  PanMode = 0;
  PassWordHandel = 0;
  PaintMainWin = 0;
  MaskModeStart = 0;
  Event_Enter_Pause = 0;
  ActionLock = 0;
  ThumbanilProcessing = 0;
  ExitRuningThumb = 0;
  CaptureContinue = 0;
  ZommStopflag = 0;
  ACK_Send_Stop = 0;
  std::memset(PassWord, 0, sizeof PassWord);
  std::memset(KeyPadPressed, 0, sizeof KeyPadPressed);
}

// The result bit reported last (0x1 done, 0x2 -1000, 0x4 other), consumed;
// 0 when nothing was reported.
inline uint32_t TakeReport() {
  for (uint32_t bit : {RS232_ACK_DONE, RS232_ACK_REFUSED, RS232_ACK_OTHER})
    if (Flg_IsSet(&Rs232_Ack_handel, bit, OSA_FLG_MODE_AND_CLR)) return bit;
  return 0;
}
