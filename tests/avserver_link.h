// Shared by the video-server tests: what start-up does before the link is
// used (the kit, the three queues, contiguous memory), in the test process.
#pragma once

#include <gtest/gtest.h>

#include "control/avserver.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "platform/cmem.h"

inline void OpenVideoServerLink() {
  ASSERT_EQ(OSA_init(), 0);
  Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
  SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
  Alarmqid = Ipc_MsgQueue(AV_ALARM_MSG_KEY);
  ASSERT_GE(Msgqid, 0);
  ASSERT_GE(SysMsgqid, 0);
  ASSERT_GE(Alarmqid, 0);
  ASSERT_EQ(plat::CmemOpen(), 0);
}
