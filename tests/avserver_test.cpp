// Video-server link against the video-server simulator running in this test
// process (same System V namespace): requests and replies, concurrent
// requesters, one-way sends, system and capture queues, records passed by
// physical address, shared-memory writes, and the simulator's control channel.
#include "control/avserver.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "platform/cmem.h"
#include "platform/paths.h"
#include "sim/avserver_sim.h"
#include "tests/avserver_link.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <thread>
#include <vector>

namespace {

class AvServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenVideoServerLink());
    StartSim({});
  }
  void TearDown() override { avsim::Stop(); }

  void StartSim(avsim::Options o) {
    avsim::Stop();
    if (o.controlSocket.empty()) o.controlSocket.assign(1, '-'); // no control socket
    ASSERT_EQ(avsim::Start(o), 0);
  }

  // True when a message of this type waits on the main queue (and takes it).
  static bool Pending(long type) {
    AV_MSG m;
    return msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, type, IPC_NOWAIT) >= 0;
  }
};

// Every type-1 request number of the protocol is answered with reply type 11
// carrying the command back; the simulator saw the record as sent.
TEST_F(AvServerTest, EveryRequestNumberGetsItsReply) {
  std::vector<int> commands = {5,   75,  76,  100, 123, 131, 148, 152, 153, 156,
                               159, 160, 167, 173, 175, 178, 183, 185, 186};
  for (int c = 77; c <= 96; ++c) commands.push_back(c);
  for (int c = 101; c <= 110; ++c) commands.push_back(c);
  for (int c = 124; c <= 128; ++c) commands.push_back(c);
  for (int c = 163; c <= 165; ++c) commands.push_back(c);
  for (int cmd : commands) {
    SCOPED_TRACE(cmd);
    avsim::ClearRequests();
    AV_MSG reply;
    ASSERT_EQ(AV_Request(cmd, 0, 0, &reply), 0);
    EXPECT_EQ(reply.mtype, AV_TYPE_REPLY);
    EXPECT_EQ(reply.body.command, cmd);
    avsim::Request seen;
    ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, cmd, 1000, &seen));
    EXPECT_EQ(seen.type, AV_TYPE_REQUEST);
    EXPECT_EQ(seen.replyType, AV_TYPE_REPLY);
  }
  EXPECT_FALSE(Pending(AV_TYPE_REPLY)); // no stray reply left behind
}

// Replies that carry answers, and the model state the requests change.
TEST_F(AvServerTest, RepliesCarryTheAnswers) {
  struct Case {
    int cmd;
    int32_t v1, v2;
    int32_t result, value1;
  };
  const Case cases[] = {
      {109, 0, 4, 1, 0}, // count files: result 1 (done), none on the simulated media
      {175, 0, 4, 1, 0}, {123, 0, 0, 1, 0}, // file list rebuilt
      {164, 0, 0, 0, 0},                    // ready to record
      {110, 0, 0, 1, 0},                    // no file information: refused
      {5, 0, 0, 0, 1},                      // status
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    AV_MSG reply;
    ASSERT_EQ(AV_Request(c.cmd, c.v1, c.v2, &reply), 0);
    EXPECT_EQ(reply.body.result, c.result);
    EXPECT_EQ(reply.body.value1, c.value1);
  }
  ASSERT_EQ(AV_Request100(1, 0), 0);
  EXPECT_EQ(avsim::State().state100[0], 1);
  EXPECT_EQ(avsim::State().state100[1], 0);
  ASSERT_EQ(SetPreviewFreeze(1), 0);
  EXPECT_EQ(avsim::State().freeze, 1);
}

// The type-16 results the server sends after exposure, white-balance and
// defective-pixel requests carry their values where the receiver reads them:
// the state at record byte 16, the brightness or pixel count at byte 20.
TEST_F(AvServerTest, ResultEventsCarryTheirValuesAtTheirBytes) {
  while (Pending(AV_TYPE_BRIGHT)) {
  } // results of earlier requests
  auto *bright = static_cast<uint8_t *>(plat::CmemAlloc(kBrightMsgSize));
  ASSERT_NE(bright, nullptr);
  const uint16_t requested = 37;
  std::memcpy(bright + 2, &requested, 2);
  ASSERT_EQ(AV_RequestRecord(124, bright, static_cast<uint32_t>(kBrightMsgSize)), 0);
  struct Case {
    int cmd;
    int32_t v1;
    int32_t byte16, byte20;
  };
  const Case cases[] = {
      {124, 0, 0, 0},         // result in the record itself
      {125, 1, 1, requested}, // AEstable, brightness
      {126, 1, 1, 0},         // AWBstable
      {183, 0, 1, 0},         // DPCState 1 (detected), no pixels
      {183, 3, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    if (c.cmd != 124) {
      ASSERT_EQ(AV_Request(c.cmd, c.v1, 0), 0);
    }
    AV_MSG ev;
    bool got = false;
    for (int i = 0; i < 100 && !got; ++i) {
      got = msgrcv(Msgqid, &ev, AV_MSG_BODY_SIZE, AV_TYPE_BRIGHT, IPC_NOWAIT) >= 0;
      if (!got) Sleep_ms(10);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.body.command, c.cmd);
    EXPECT_EQ(AV_Word(ev, 16), c.byte16);
    EXPECT_EQ(AV_Word(ev, 20), c.byte20);
  }
  plat::CmemFree(bright);
}

// Several threads requesting at once: each gets the answer to its own request.
TEST_F(AvServerTest, ConcurrentRequestersEachGetTheirOwnAnswer) {
  avsim::Options o;
  o.replyDelayMs = 1; // replies come late, so requests would overlap
  StartSim(o);
  constexpr int kThreads = 8, kEach = 25;
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int32_t mine = t * 1000 + i;
        const int cmd = 77 + t;
        AV_MSG reply;
        if (AV_Request(cmd, mine, -mine, &reply) != 0) {
          failed++;
          continue;
        }
        if (reply.body.command != cmd || reply.body.value1 != mine || reply.body.value2 != -mine)
          wrong++;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(avsim::Requests().size(), size_t(kThreads * kEach));
}

// One-way sends reach the server with their type and produce no reply.
TEST_F(AvServerTest, OneWaySendsGetNoReply) {
  struct Case {
    long type;
    int cmd;
  };
  const Case cases[] = {
      {AV_TYPE_SYS_ONEWAY, 114}, {AV_TYPE_SYS_ONEWAY, 203}, {AV_TYPE_LINK_ONEWAY, 201}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cmd);
    ASSERT_EQ(AV_SendOneWay(c.type, c.cmd, 5, 6), 0);
    avsim::Request seen;
    ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, c.cmd, 1000, &seen));
    EXPECT_EQ(seen.type, c.type);
    EXPECT_EQ(seen.replyType, 0);
    EXPECT_EQ(seen.words[3], 5); // record byte 16
    EXPECT_EQ(seen.words[4], 6); // record byte 20
  }
  EXPECT_EQ(AV_LinkResetDone201(), 0);
  Sleep_ms(50);
  EXPECT_FALSE(Pending(AV_TYPE_REPLY));
  EXPECT_FALSE(Pending(AV_TYPE_SYS_REPLY));
}

// Request 200 goes out as type 13 with reply 24, only while the system-request
// semaphore is free, and its reply arrives.
TEST_F(AvServerTest, SystemSyncWaitsForTheSemaphoreAndGetsReply24) {
  ASSERT_GE(SysReqSemId, 0);
  ASSERT_EQ(Sem_Lock(SysReqSemId), 0);
  std::atomic<int> ret{99};
  std::thread t([&] { ret = AV_SystemSync200(); });
  EXPECT_FALSE(avsim::WaitRequest(avsim::Queue::Main, 200, 300));
  EXPECT_EQ(ret.load(), 99);
  ASSERT_EQ(Sem_Unlock(SysReqSemId), 0);
  t.join();
  EXPECT_EQ(ret.load(), 0);
  avsim::Request seen;
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 200, 1000, &seen));
  EXPECT_EQ(seen.type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(seen.replyType, AV_TYPE_SYS_REPLY);
  EXPECT_TRUE(avsim::State().handshake200);
  // The semaphore was given back.
  ASSERT_EQ(Sem_Lock(SysReqSemId), 0);
  ASSERT_EQ(Sem_Unlock(SysReqSemId), 0);
}

// System queue: 20-byte bodies, command then value, type 1.
TEST_F(AvServerTest, SystemQueueRequests) {
  ASSERT_EQ(AV_SysRequest294(1), 0);
  avsim::Request seen;
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::System, 294, 1000, &seen));
  EXPECT_EQ(seen.type, AV_TYPE_REQUEST);
  EXPECT_EQ(seen.words[0], 294);
  EXPECT_EQ(seen.words[1], 1);
  EXPECT_EQ(avsim::State().sys294, 1);

  testing::internal::CaptureStdout();
  ASSERT_EQ(setAVServer_Save_Reset(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("setAVServer_Save_Reset Ready\n"), std::string::npos);
  EXPECT_NE(out.find("setAVServer_Save_Reset Send(0)\n"), std::string::npos);
  ASSERT_EQ(AV_SysReset296(), 0);
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::System, 310, 1000));
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::System, 296, 1000));
  EXPECT_EQ(avsim::State().sysResets, 2);
}

// Capture queue: the 44-byte layout with its doubles, and request 15 answered
// with type 20 on the capture queue.
TEST_F(AvServerTest, CaptureQueueRequests) {
  ASSERT_EQ(AV_CaptureRequest(AV_CAP_TIME, 0, 250.0, 3600000.0), 0);
  avsim::Request seen;
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Capture, AV_CAP_TIME, 1000, &seen));
  EXPECT_EQ(seen.words[0], AV_TYPE_REPLY);                 // body 0: reply type 11
  EXPECT_EQ(seen.words[1], AV_CAP_TIME);                   // body 4: sub-command
  for (int w = 3; w < 7; ++w) EXPECT_EQ(seen.words[w], 0); // body 12..27 zero
  double interval, time;
  std::memcpy(&interval, reinterpret_cast<const uint8_t *>(seen.words) + 28, 8);
  std::memcpy(&time, reinterpret_cast<const uint8_t *>(seen.words) + 36, 8);
  EXPECT_EQ(interval, 250.0);
  EXPECT_EQ(time, 3600000.0);
  EXPECT_EQ(avsim::State().captureTimeMs, 3600000.0);

  AV_CAPTURE_MSG reply;
  ASSERT_EQ(AV_CaptureQuery15(&reply), 0);
  EXPECT_EQ(reply.mtype, AV_TYPE_CAPTURE_REPLY);
  EXPECT_EQ(reply.body.command, AV_CAP_QUERY);
}

// Records handed over by physical address arrive intact, and what the server
// writes into them is seen by the application.
TEST_F(AvServerTest, RecordsByPhysicalAddressArriveIntact) {
  auto *grid = static_cast<uint8_t *>(plat::CmemAlloc(kGridRecordSize));
  ASSERT_NE(grid, nullptr);
  for (size_t i = 0; i < kGridRecordSize; ++i) grid[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> sent(grid, grid + kGridRecordSize);
  AV_MSG reply;
  ASSERT_EQ(AV_RequestRecord(107, grid, kGridRecordSize, &reply), 0);
  avsim::Request seen;
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 107, 1000, &seen));
  ASSERT_TRUE(seen.recordOk);
  EXPECT_EQ(seen.record, sent);
  EXPECT_EQ(static_cast<uint32_t>(seen.words[3]), plat::CmemPhys(grid));
  EXPECT_EQ(seen.words[4], int32_t(kGridRecordSize));
  int32_t noFile;
  std::memcpy(&noFile, grid + 28, 4);
  EXPECT_EQ(noFile, -1); // written by the server into the shared record

  BadPixel_Position = static_cast<uint8_t *>(plat::CmemAlloc(kBadPixelSize));
  ASSERT_NE(BadPixel_Position, nullptr);
  for (size_t i = 0; i < kBadPixelSize; ++i)
    BadPixel_Position[i] = static_cast<uint8_t>(255 - i % 251);
  ASSERT_EQ(AV_SendBadPixelTable185(), 0);
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 185, 1000, &seen));
  ASSERT_TRUE(seen.recordOk);
  EXPECT_EQ(seen.record,
            std::vector<uint8_t>(BadPixel_Position, BadPixel_Position + kBadPixelSize));
  EXPECT_EQ(avsim::State().badPixelTables, 1);

  gGridChoice = grid;
  int32_t res = 6;
  std::memcpy(gGridChoice + 48, &res, 4);
  ASSERT_EQ(AV_SendGridChoice111(), 0);
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 111, 1000, &seen));
  EXPECT_EQ(seen.type, AV_TYPE_SYS_ONEWAY);
  EXPECT_EQ(avsim::State().outputResolution, 6);

  // A buffer outside contiguous memory is refused before anything is sent.
  static uint8_t notCmem[64];
  avsim::ClearRequests();
  EXPECT_EQ(AV_RequestRecord(110, notCmem, sizeof notCmem), -1);
  EXPECT_FALSE(avsim::WaitRequest(avsim::Queue::Main, 110, 100));
  gGridChoice = nullptr;
  EXPECT_EQ(AV_SendGridChoice111(), -1);
  plat::CmemFree(BadPixel_Position);
  BadPixel_Position = nullptr;
  plat::CmemFree(grid);
}

TEST_F(AvServerTest, SharedMemoryWrites) {
  void *shm = Ipc_SharedMemory(AV_SHM_KEY, AV_SHM_SIZE, ShmOpen::OpenExistingOnFail);
  ASSERT_NE(shm, reinterpret_cast<void *>(-1));
  avServerShareMem = static_cast<uint8_t *>(shm);
  AV_ShmSetZoomIndicator(17);
  EXPECT_EQ(avsim::State().zoomIndicator, 17);
  AV_ShmSetZoomIndicator(40);
  EXPECT_EQ(avsim::State().zoomIndicator, 32);
  AV_ShmSetZoomIndicator(-3);
  EXPECT_EQ(avsim::State().zoomIndicator, 0);
  const uint8_t ip[4] = {192, 168, 1, 20}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 254};
  AV_ShmSetNetwork(ip, mask, gw, 1);
  avsim::Model m = avsim::State();
  EXPECT_EQ(m.ip, 0x1401A8C0u); // first octet lowest
  EXPECT_EQ(m.mask, 0x00FFFFFFu);
  EXPECT_EQ(m.gateway, 0xFE01A8C0u);
  EXPECT_EQ(m.dhcpOn, 1u);
  AV_ShmSetDhcp(0);
  EXPECT_EQ(avsim::State().dhcpOn, 0u);
  // Nothing is written while the memory is not attached.
  avServerShareMem = nullptr;
  AV_ShmSetZoomIndicator(5);
  EXPECT_EQ(avsim::State().zoomIndicator, 0);
}

// A silent server leaves the requester waiting (requests have no time-out);
// once it answers again, the waiting request completes.
TEST_F(AvServerTest, SilentServerHoldsTheRequest) {
  avsim::Options o;
  o.silent = true;
  StartSim(o);
  std::atomic<int> ret{99};
  std::thread t([&] { ret = AV_Request(100, 1, 1); });
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 100, 1000));
  Sleep_ms(200);
  EXPECT_EQ(ret.load(), 99);
  // The server comes back and answers the request it missed.
  AV_MSG late;
  AV_MsgInit(&late, 100, 1, 1);
  late.mtype = AV_TYPE_REPLY;
  ASSERT_EQ(msgsnd(Msgqid, &late, AV_MSG_BODY_SIZE, 0), 0);
  t.join();
  EXPECT_EQ(ret.load(), 0);
}

// Request 75 reports its queue errors: a send that fails, and a receive that
// fails while waiting (the queue goes away under it).
TEST_F(AvServerTest, FreezeRequestPrintsQueueErrors) {
  const int qid = Msgqid;
  Msgqid = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(SetPreviewFreeze(1), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] --ERROR-- SetPreviewFreeze:msgsnd ret: -1 \n"), std::string::npos) << out;
  Msgqid = qid;

  avsim::Options o;
  o.silent = true;
  StartSim(o);
  testing::internal::CaptureStdout();
  std::atomic<int> ret{99};
  std::thread t([&] { ret = SetPreviewFreeze(1); });
  ASSERT_TRUE(avsim::WaitRequest(avsim::Queue::Main, 75, 1000));
  ASSERT_EQ(msgctl(Msgqid, IPC_RMID, nullptr), 0);
  t.join();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ret.load(), -1);
  EXPECT_NE(out.find("] --ERROR-- SetPreviewFreeze:msgrcv ret:-1 \n"), std::string::npos) << out;
  avsim::Stop();
  Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
}

TEST_F(AvServerTest, ControlChannel) {
  struct Case {
    const char *line;
    bool ok;
  };
  const Case cases[] = {
      {"help", true},           {"state", true},           {"set slow 5", true},
      {"set slow x", false},    {"set bogus 1", false},    {"set slow 0", true},
      {"usb attach", true},     {"usb sideways", false},   {"host zoom 16", true},
      {"host teleport", false}, {"event 999 0 1 2", true}, {"event", false},
      {"nonsense", false},      {"storage 4", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::string a = avsim::Control(c.line);
    EXPECT_EQ(a.rfind("error", 0) != 0, c.ok) << a;
  }
  // The injected events are on the main queue as type-14 records.
  AV_MSG m;
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_EVENT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 120);
  EXPECT_EQ(m.body.value1, 1);
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_EVENT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 136);
  EXPECT_EQ(m.body.value1, 16);
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_EVENT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 999);
  EXPECT_EQ(AV_Word(m, 16), 1);
  EXPECT_EQ(AV_Word(m, 20), 2);
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_EVENT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 121);
  EXPECT_EQ(m.body.value1, 4);
  EXPECT_EQ(avsim::Control("bright 124"), "ok\n");
  ASSERT_GE(msgrcv(Msgqid, &m, AV_MSG_BODY_SIZE, AV_TYPE_BRIGHT, IPC_NOWAIT), 0);
  EXPECT_EQ(m.body.command, 124);

  // The same commands over the socket.
  avsim::Options o;
  o.controlSocket = plat::Root() + "/run/avserver.sock";
  StartSim(o);
  std::string answer;
  ASSERT_TRUE(avsim::ControlSend(o.controlSocket, "state", &answer));
  EXPECT_NE(answer.find("handshake200=0\n"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.size() - 3), "ok\n");
  avsim::Stop();
  EXPECT_FALSE(avsim::ControlSend(o.controlSocket, "state", &answer));
}

} // namespace
