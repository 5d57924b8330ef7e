// Event threads of the host message channel with the video-server simulator
// in this process: start-up events into their mailboxes, completion notices
// of logos and playback, the exit command, and unhandled events.
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "media/PlayBack.h"
#include "platform/cmem.h"
#include "sim/avserver_sim.h"
#include "tests/avserver_link.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <thread>

namespace {

class HostMsgTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenVideoServerLink());
    SysStatus = 0;
    gCAL_playStopped = 1;
    ASSERT_EQ(HostMsg_Start(), 0);
    ASSERT_EQ(HostMsg_Ready.load(), 1);
  }
  void TearDown() override {
    avsim::Stop();
    HostMsg_Exit();
  }

  void StartSim(avsim::Options o = {}) {
    o.controlSocket.assign(1, '-'); // no control socket
    o.videoLogoMs = 150;
    ASSERT_EQ(avsim::Start(o), 0);
  }

  // The command of the next message in the mailbox, or -1 when none came in time.
  static int Next(OSA_MbxHndl *mbx, uint32_t ms) {
    OSA_MsgHndl *msg = nullptr;
    if (Mbx_WaitTimeout(mbx, &msg, ms) != 0 || !msg) return -1;
    int cmd = msg->cmd;
    OSA_mbxFreeMsg(msg);
    return cmd;
  }

  static void Event(int cmd, int result = 0) {
    AV_MSG m;
    AV_MsgInit(&m, cmd);
    m.mtype = AV_TYPE_EVENT;
    m.body.replyType = 0;
    m.body.result = result;
    ASSERT_EQ(msgsnd(Msgqid, &m, AV_MSG_BODY_SIZE, 0), 0);
  }
};

// Handshake with the simulator: 200, event 201 into ResetLVDSDone_AckMsg, the
// application's 201, then event 172 into AvserverReadyDone_AckMsg.
TEST_F(HostMsgTest, StartupEventsReachTheirMailboxes) {
  StartSim();
  ASSERT_EQ(AV_SystemSync200(), 0);
  EXPECT_EQ(Next(&ResetLVDSDone_AckMsg, 5000), 1);
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 300), -1); // ready only after our 201
  ASSERT_EQ(AV_LinkResetDone201(), 0);
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 5000), 1);
  avsim::Model m = avsim::State();
  EXPECT_TRUE(m.sent201);
  EXPECT_TRUE(m.acked201);
  EXPECT_TRUE(m.sent172);
}

// The failure options of the simulator: no link reset, no ready event.
TEST_F(HostMsgTest, ServerWithoutLinkResetOrReady) {
  avsim::Options o;
  o.noLinkReset = true;
  StartSim(o);
  ASSERT_EQ(AV_SystemSync200(), 0);
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 5000), 1);
  EXPECT_EQ(Next(&ResetLVDSDone_AckMsg, 200), -1);
  avsim::Stop();

  o = {};
  o.noReady = true;
  StartSim(o);
  ASSERT_EQ(AV_SystemSync200(), 0);
  EXPECT_EQ(Next(&ResetLVDSDone_AckMsg, 5000), 1);
  ASSERT_EQ(AV_LinkResetDone201(), 0);
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 400), -1);
}

// Completion notices: which event posts what to playback_msg_handel.
TEST_F(HostMsgTest, CompletionEventsPostToPlayback) {
  struct Case {
    int event;
    int result;
    int posted; // -1: nothing
  };
  const Case cases[] = {
      {113, 0, 1}, {119, 0, 1}, {119, 3, 0},  {119, -1, 0},
      {155, 0, 1}, {202, 0, 1}, {130, 0, -1}, // 130 without a pending logo
      {115, 0, 1},                            // video end after a requested stop
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.event);
    Event(c.event, c.result);
    EXPECT_EQ(Next(&playback_msg_handel, c.posted < 0 ? 200 : 3000), c.posted);
  }
  // 129 marks a logo pending; the next 130 posts once, a second 130 not.
  Event(129);
  Event(130);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  Event(130);
  EXPECT_EQ(Next(&playback_msg_handel, 200), -1);
  // Start-up notices go to their own mailboxes only.
  Event(172);
  Event(201);
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 3000), 1);
  EXPECT_EQ(Next(&ResetLVDSDone_AckMsg, 3000), 1);
  EXPECT_EQ(Next(&playback_msg_handel, 100), -1);
}

// A video that ran to its end (no stop requested) opens thumbnails instead of
// posting, and marks playback stopped.
TEST_F(HostMsgTest, VideoRanToItsEnd) {
  gCAL_playStopped = 0;
  Event(115);
  EXPECT_EQ(Next(&playback_msg_handel, 300), -1);
  EXPECT_EQ(gCAL_playStopped.load(), 1);
}

// Every 1002nd video end restarts the server's player with one-way 177.
TEST_F(HostMsgTest, PlayerRestartAfter1002VideoEnds) {
  StartSim();
  std::atomic<bool> drain{true};
  std::atomic<int> posts{0};
  std::thread drainer([&] {
    while (drain.load())
      if (Next(&playback_msg_handel, 50) == 1) posts++;
  });
  for (int i = 0; i < 1001; ++i) Event(115);
  while (posts.load() < 1001) Sleep_ms(5);
  EXPECT_FALSE(avsim::WaitRequest(avsim::Queue::Main, 177, 50));
  Event(115);
  avsim::Request seen;
  EXPECT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 177, 3000, &seen));
  EXPECT_EQ(seen.type, AV_TYPE_SYS_ONEWAY);
  drain = false;
  drainer.join();
}

// Logos played by the simulator: still and video, power-on and power-off, each
// wait of the logo display gets exactly one notice.
TEST_F(HostMsgTest, SimulatorPlaysLogos) {
  StartSim();
  // Still power-on logo from the default directory, then its end.
  ASSERT_EQ(AV_PowerOnLogo112(true, 1), 0);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  avsim::Model m = avsim::State();
  EXPECT_TRUE(m.logoShowing);
  EXPECT_EQ(m.logoSource, 1);
  ASSERT_EQ(AV_PowerOnLogo112(true, 0), 0);
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 112, 1000));
  EXPECT_EQ(Next(&playback_msg_handel, 200), -1);
  EXPECT_EQ(avsim::State().logosShown, 1);

  // Video power-on logo: started, then finished.
  ASSERT_EQ(AV_PowerOnLogo112(false, 0), 0);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  EXPECT_EQ(Next(&playback_msg_handel, 300), -1);

  // Video power-off logo: 202, then the end.
  ASSERT_EQ(AV_PowerOffLogo170(false, 0), 0);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  EXPECT_EQ(Next(&playback_msg_handel, 300), -1);

  // Still power-off logo from the customer directory.
  ASSERT_EQ(AV_PowerOffLogo170(true, 2), 0);
  EXPECT_EQ(Next(&playback_msg_handel, 3000), 1);
  EXPECT_EQ(avsim::State().logoKind, 1);
  EXPECT_EQ(avsim::State().logoSource, 2);
}

// Events not handled yet are printed and skipped; the receivers go on.
TEST_F(HostMsgTest, InactiveEventsArePrinted) {
  testing::internal::CaptureStdout();
  Event(999);
  Event(172); // handled after 999: its post shows 999 was taken
  ASSERT_EQ(Next(&AvserverReadyDone_AckMsg, 3000), 1);
  AV_MSG b;
  AV_MsgInit(&b, 998);
  b.mtype = AV_TYPE_BRIGHT;
  b.body.replyType = 0;
  ASSERT_EQ(msgsnd(Msgqid, &b, AV_MSG_BODY_SIZE, 0), 0);
  ASSERT_EQ(HostMsg_Exit(), 0); // the Bright thread took 998 before 117
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] inactive command: 999 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("] inactive command: 998 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("] ExecFlag: 0 \n"), std::string::npos) << out;
}

// The exit command: each receiver answers with the given reply type (its own
// type in the reply field) and ends; events then stay unread on the queue.
TEST_F(HostMsgTest, ExitCommandEndsBothThreads) {
  struct Case {
    long type;
    long answerType;
  };
  // The type-16 receiver ignores a 117 without reply type and goes on.
  AV_MSG m;
  AV_MsgInit(&m, 117);
  m.mtype = AV_TYPE_BRIGHT;
  m.body.replyType = 0;
  ASSERT_EQ(msgsnd(Msgqid, &m, AV_MSG_BODY_SIZE, 0), 0);
  for (const Case c : {Case{AV_TYPE_EVENT, 77}, Case{AV_TYPE_BRIGHT, 78}}) {
    SCOPED_TRACE(c.type);
    AV_MsgInit(&m, 117);
    m.mtype = c.type;
    m.body.replyType = static_cast<int32_t>(c.answerType);
    ASSERT_EQ(msgsnd(Msgqid, &m, AV_MSG_BODY_SIZE, 0), 0);
    AV_MSG ans;
    ASSERT_GE(msgrcv(Msgqid, &ans, AV_MSG_BODY_SIZE, c.answerType, 0), 0);
    EXPECT_EQ(ans.body.command, 117);
    EXPECT_EQ(ans.body.replyType, c.type);
    Sleep_ms(50);
    // Nobody reads this type any more.
    AV_MsgInit(&m, 172);
    m.mtype = c.type;
    ASSERT_EQ(msgsnd(Msgqid, &m, AV_MSG_BODY_SIZE, 0), 0);
    Sleep_ms(100);
    ASSERT_GE(msgrcv(Msgqid, &ans, AV_MSG_BODY_SIZE, c.type, IPC_NOWAIT), 0);
    EXPECT_EQ(ans.body.command, 172);
  }
  EXPECT_EQ(Next(&AvserverReadyDone_AckMsg, 100), -1);
  // HostMsg_Exit as the exit path uses it, after a restart of the receivers.
  ASSERT_EQ(HostMsg_Start(), 0);
  ASSERT_EQ(HostMsg_Exit(), 0);
  Event(172);
  Sleep_ms(100);
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_EVENT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 172);
}

} // namespace
