// Task kit: event flags, queues and mailboxes, threads, System V objects.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/osa.h"

namespace {

// Tests the task kit from the inside out: event flags and mailboxes between threads, thread
// creation with and without real-time scheduling, and message queues, shared memory and semaphores
// between processes. Mailbox messages pass ownership along, so a receiver has to free or
// acknowledge each one it takes. Timing checks use a lower bound slightly under the requested time
// and, where there is one, a generous upper bound. System V objects outlive the process, so those
// tests remove what they created.
struct FlagCase {
  const char *name;
  uint32_t initial;
  uint32_t pattern;
  uint32_t mode;
  int expectIsSet;
  uint32_t expectAfter;
};

class FlagTest : public testing::TestWithParam<FlagCase> {};

// A pattern that does not match leaves the flag as it was: 0x04 against 0x05 in AND mode stays
// 0x04. A match clears the matched bits only, and only in the clearing modes.
TEST_P(FlagTest, TestConsumesOnlyWhatMatched) {
  const FlagCase &c = GetParam();
  OSA_FlgHndl f;
  ASSERT_EQ(OSA_flgCreate(&f, c.initial), 0);
  EXPECT_EQ(Flg_IsSet(&f, c.pattern, c.mode), c.expectIsSet);
  EXPECT_EQ(f.pattern, c.expectAfter);
  // A non-blocking wait agrees with the test.
  OSA_FlgHndl g;
  // A second flag is needed because the test above may already have cleared bits in the first.
  ASSERT_EQ(OSA_flgCreate(&g, c.initial), 0);
  // The two calls report differently: 1 or 0 from the test, 0 or -1 from the wait.
  EXPECT_EQ(Flg_Wait(&g, c.pattern, c.mode, OSA_TIMEOUT_NONE), c.expectIsSet ? 0 : -1);
  EXPECT_EQ(g.pattern, c.expectAfter);
  OSA_flgDelete(&f);
  OSA_flgDelete(&g);
}

// With 0x0F and 0x05 in AND mode, both bits match and 0x0A remains. With 0x0C and 0x05 in OR mode,
// only 0x04 matches, so 0x08 remains.
INSTANTIATE_TEST_SUITE_P(
    Modes, FlagTest,
    testing::Values(
        FlagCase{"and_clear_leaves_others", 0x0F, 0x05, OSA_FLG_MODE_AND_CLR, 1, 0x0A},
        FlagCase{"and_partial_unset", 0x04, 0x05, OSA_FLG_MODE_AND_CLR, 0, 0x04},
        FlagCase{"and_without_clear_keeps", 0x07, 0x05, OSA_FLG_MODE_AND, 1, 0x07},
        FlagCase{"or_clear_takes_matched_bits_only", 0x0C, 0x05, OSA_FLG_MODE_OR_CLR, 1, 0x08},
        FlagCase{"or_none_set_changes_nothing", 0x0A, 0x05, OSA_FLG_MODE_OR_CLR, 0, 0x0A},
        FlagCase{"unset_pattern", 0x00, 0x01, OSA_FLG_MODE_AND_CLR, 0, 0x00}),
    [](const testing::TestParamInfo<FlagCase> &i) { return std::string(i.param.name); });

TEST(Flag, ForeverWaitWakesOnSetFromAnotherThread) {
  OSA_FlgHndl f;
  ASSERT_EQ(OSA_flgCreate(&f, 0), 0);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Flg_Set(&f, 0x2); // not enough for the waiter
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Bits add up across calls: 0x2 and 0x11 make 0x13. The waiter takes 0x3 and leaves 0x10.
    Flg_Set(&f, 0x1 | 0x10);
  });
  EXPECT_EQ(Flg_Wait(&f, 0x3, OSA_FLG_MODE_AND_CLR, OSA_TIMEOUT_FOREVER), 0);
  // The pattern is read directly below, so the setter must have finished.
  setter.join();
  EXPECT_EQ(f.pattern, 0x10u);
  OSA_flgDelete(&f);
}

TEST(Flag, TimedWaitGivesUpAfterItsTime) {
  OSA_FlgHndl f;
  ASSERT_EQ(OSA_flgCreate(&f, 0x2), 0);
  // The steady clock does not jump when the system time is changed.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Flg_WaitTimeout(&f, 0x1, OSA_FLG_MODE_AND_CLR, 150), -1);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - t0)
                .count();
  EXPECT_GE(ms, 140);
  EXPECT_EQ(f.pattern, 0x2u);
  // And succeeds at once when the bit is there.
  Flg_Set(&f, 0x1);
  // The long limit is not used up, because the bit is already set.
  EXPECT_EQ(Flg_WaitTimeout(&f, 0x1, OSA_FLG_MODE_AND_CLR, 5000), 0);
  EXPECT_EQ(f.pattern, 0x2u);
  OSA_flgDelete(&f);
}

class MailboxTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(OSA_mbxCreate(&mbx), 0); }
  void TearDown() override { OSA_mbxDelete(&mbx); }
  OSA_MbxHndl mbx;
};

TEST_F(MailboxTest, MessagesArriveInOrderAndFreeTheirParameterBlock) {
  for (uint16_t i = 0; i < 5; ++i) {
    // The block comes from malloc because OSA_MBX_FREE_PRM hands it over to be freed along with
    // the message.
    auto *prm = static_cast<int *>(std::malloc(sizeof(int)));
    *prm = 100 + i;
    ASSERT_EQ(OSA_mbxSendMsg(&mbx, nullptr, i, prm, OSA_MBX_FREE_PRM), 0);
  }
  for (uint16_t i = 0; i < 5; ++i) {
    OSA_MsgHndl *msg = nullptr;
    ASSERT_EQ(OSA_mbxWaitMsg(&mbx, &msg), 0);
    EXPECT_EQ(msg->cmd, i);
    EXPECT_EQ(*static_cast<int *>(msg->pPrm), 100 + i);
    OSA_mbxFreeMsg(msg); // the sanitizer build reports a leak if the block stays
  }
}

TEST_F(MailboxTest, TimedWaitOnEmptyMailboxTimesOutOnceWithItsMessage) {
  testing::internal::CaptureStdout();
  OSA_MsgHndl *msg = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  int status = Mbx_WaitTimeout(&mbx, &msg, 200);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - t0)
                .count();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1);
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 2000);
  // An exact comparison, so a message printed twice would fail as well.
  EXPECT_EQ(out, "[osa_msgq:142] ===== OSA_msgqRecvMsg Timout =====\n");
}

TEST_F(MailboxTest, ZeroTimeOutReturnsAtOnceAndMessageBeatsTheTimeOut) {
  OSA_MsgHndl *msg = nullptr;
  EXPECT_EQ(Mbx_WaitTimeout(&mbx, &msg, OSA_TIMEOUT_NONE), -1);
  // Sends while the main thread is already waiting; the wait must end with this message after
  // about 30 ms, long before its limit.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    OSA_mbxSendMsg(&mbx, nullptr, 7, nullptr, OSA_MBX_FREE_PRM);
  });
  ASSERT_EQ(Mbx_WaitTimeout(&mbx, &msg, 5000), 0);
  EXPECT_EQ(msg->cmd, 7);
  OSA_mbxFreeMsg(msg);
  // A thread object that is still joinable when destroyed ends the program.
  late.join();
}

TEST_F(MailboxTest, ThirtyThirdMessageBlocksItsSenderUntilTheReaderTakesOne) {
  // Fills the queue to its limit of 32 with commands 0 to 31.
  for (uint16_t i = 0; i < OSA_MSGQ_LEN_MAX; ++i)
    ASSERT_EQ(OSA_mbxSendMsg(&mbx, nullptr, i, nullptr, OSA_MBX_FREE_PRM), 0);
  std::atomic<bool> sent{false};
  // The extra send blocks, so it needs a thread of its own; on the main thread nobody would be
  // left to take a message.
  std::thread sender([&] {
    OSA_mbxSendMsg(&mbx, nullptr, 32, nullptr, OSA_MBX_FREE_PRM);
    sent = true;
  });
  // Gives the sender time to reach the full queue, since a check made at once could pass before it
  // had even tried.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(sent.load()) << "the 33rd send must wait while 32 messages are queued";
  OSA_MsgHndl *msg = nullptr;
  ASSERT_EQ(OSA_mbxWaitMsg(&mbx, &msg), 0);
  EXPECT_EQ(msg->cmd, 0);
  OSA_mbxFreeMsg(msg);
  sender.join();
  EXPECT_TRUE(sent.load());
  // Command 0 is already gone, so the rest run from 1 up to and including 32, the one that had to
  // wait.
  for (uint16_t i = 1; i <= OSA_MSGQ_LEN_MAX; ++i) {
    ASSERT_EQ(OSA_mbxWaitMsg(&mbx, &msg), 0);
    EXPECT_EQ(msg->cmd, i);
    OSA_mbxFreeMsg(msg);
  }
}

TEST_F(MailboxTest, AcknowledgementRoundTripReturnsTheReceiversStatus) {
  OSA_MbxHndl reply;
  ASSERT_EQ(OSA_mbxCreate(&reply), 0);
  std::thread receiver([&] {
    for (int i = 0; i < 2; ++i) {
      OSA_MsgHndl *msg = nullptr;
      OSA_mbxWaitMsg(&mbx, &msg);
      // Returns a different status for each command, so that the sender can tell the two answers
      // apart.
      OSA_mbxAckOrFreeMsg(msg, msg->cmd == 5 ? -1000 : 42);
    }
  });
  // A stale message on the acknowledgement queue is skipped (and freed).
  auto *stale = static_cast<OSA_MsgHndl *>(std::calloc(1, sizeof(OSA_MsgHndl)));
  // Queued before the first send, so it lies ahead of the real acknowledgement. It is allocated
  // with calloc because the sender frees it.
  OSA_msgqSendMsg(&reply.ackMbx, stale);
  EXPECT_EQ(OSA_mbxSendMsg(&mbx, &reply, 5, nullptr, OSA_MBX_WAIT_ACK), -1000);
  // A second round shows that the acknowledgement queue is still in step after the skipped
  // message.
  EXPECT_EQ(OSA_mbxSendMsg(&mbx, &reply, 6, nullptr, OSA_MBX_WAIT_ACK), 42);
  receiver.join();
  OSA_mbxDelete(&reply);
}

// Without OSA_MBX_WAIT_ACK nobody waits for the status, so 3 goes nowhere and the call returns 0
// after freeing the message.
TEST_F(MailboxTest, AckOrFreeFreesFireAndForgetMessages) {
  auto *prm = static_cast<char *>(std::malloc(16));
  ASSERT_EQ(OSA_mbxSendMsg(&mbx, nullptr, 1, prm, OSA_MBX_FREE_PRM), 0);
  OSA_MsgHndl *msg = nullptr;
  ASSERT_EQ(OSA_mbxWaitMsg(&mbx, &msg), 0);
  EXPECT_EQ(OSA_mbxAckOrFreeMsg(msg, 3), 0); // freed: the leak checker would say otherwise
  EXPECT_EQ(Mbx_WaitTimeout(&mbx, &msg, OSA_TIMEOUT_NONE), -1);
}

// Runs as the thread body and stores the policy and priority it sees in the caller's array of two
// ints, which must live until the join.
void *RecordPolicy(void *arg) {
  int policy = -1;
  sched_param prm{};
  pthread_getschedparam(pthread_self(), &policy, &prm);
  static_cast<int *>(arg)[0] = policy;
  static_cast<int *>(arg)[1] = prm.sched_priority;
  return nullptr;
}

TEST(Thread, CreatesWithFifoWhenPermittedOtherwiseFallsBack) {
  OSA_thrAllowRealtime(true);
  int seen[2] = {-1, -1};
  OSA_ThrHndl thr;
  testing::internal::CaptureStdout();
  // 1000 is above the highest priority, so a permitted real-time thread must end up at
  // OSA_thrPriMax.
  ASSERT_EQ(OSA_thrCreate(&thr, RecordPolicy, 1000, 0, seen), 0); // clamped
  ASSERT_EQ(OSA_thrJoin(&thr), 0);
  std::string out = testing::internal::GetCapturedStdout();
  // The result depends on the rights of the test process: either FIFO scheduling without output,
  // or normal scheduling with a notice.
  if (seen[0] == SCHED_FIFO) {
    EXPECT_EQ(seen[1], OSA_thrPriMax());
    EXPECT_EQ(out, "");
  } else {
    EXPECT_EQ(seen[0], SCHED_OTHER);
    EXPECT_NE(out.find("normal scheduling"), std::string::npos) << out;
  }
  // With real-time switched off, a priority within the range must give normal scheduling too,
  // whatever the process may do.
  OSA_thrAllowRealtime(false);
  ASSERT_EQ(OSA_thrCreate(&thr, RecordPolicy, OSA_thrPriMax() - 1, 0, seen), 0);
  ASSERT_EQ(OSA_thrJoin(&thr), 0);
  EXPECT_EQ(seen[0], SCHED_OTHER);
}

TEST(Time, MillisecondsFollowTheWallClock) {
  uint32_t t0 = Time_ms();
  Sleep_ms(120);
  // Unsigned subtraction gives the right difference even if the 32-bit count wraps between the two
  // readings.
  uint32_t dt = Time_ms() - t0;
  EXPECT_GE(dt, 115u);
  EXPECT_LT(dt, 2000u);
}

// A second process (as the video server or a second start of the program)
// opening the same keys gets the same queue and segment.
TEST(SystemV, SecondProcessFindsTheSameQueueAndSegment) {
  constexpr key_t kQueueKey = 74565;
  constexpr key_t kShmKey = 144470;
  int qid = Ipc_MsgQueue(kQueueKey);
  ASSERT_GE(qid, 0);
  auto *mem = static_cast<char *>(Ipc_SharedMemory(kShmKey, 344, ShmOpen::Settings));
  // A failed attach is reported as -1 cast to a pointer, not as null.
  ASSERT_NE(mem, reinterpret_cast<char *>(-1));
  std::strcpy(mem, "parent");

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child makes no test assertions, since their results would be lost with it; it answers
  // through its exit code, the shared memory and the queue.
  if (pid == 0) {
    int childQ = Ipc_MsgQueue(kQueueKey);
    auto *childMem = static_cast<char *>(Ipc_SharedMemory(kShmKey, 344, ShmOpen::Settings));
    bool same = childQ == qid && childMem != reinterpret_cast<char *>(-1) &&
                std::strcmp(childMem, "parent") == 0;
    if (same) std::strcpy(childMem, "child");
    struct {
      long type;
      char body[4];
    } m{1, {'o', 'k', 0, 0}};
    // The size counts the body only, without the leading type field.
    msgsnd(childQ, &m, sizeof m.body, 0);
    // Leaves without running exit handlers or flushing the output buffers copied from the parent.
    _exit(same ? 0 : 1);
  }
  int wstatus = 0;
  // Once the child has ended, its text and its message are in place, so the receive below need not
  // wait.
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_STREQ(mem, "child");
  struct {
    long type;
    char body[4];
  } m{};
  ASSERT_EQ(msgrcv(qid, &m, sizeof m.body, 1, IPC_NOWAIT), 4);
  EXPECT_STREQ(m.body, "ok");

  // Remove what this test made.
  shmdt(mem);
  msgctl(qid, IPC_RMID, nullptr);
  // A size and flags of 0 look up the existing segment without creating one. The key goes through
  // OSA_ipcKey because shmget is called directly here.
  shmctl(shmget(OSA_ipcKey(kShmKey), 0, 0), IPC_RMID, nullptr);
}

TEST(SystemV, KitInitCreatesUnlockedSemaphoresAndTheErrorQueue) {
  ASSERT_EQ(OSA_init(), 0);
  ASSERT_GE(ErrMsgid, 0);
  ASSERT_GE(I2cSemId, 0);
  ASSERT_GE(SysReqSemId, 0);
  // 1 means free and 0 means held, as the lock and unlock below show.
  EXPECT_EQ(semctl(I2cSemId, 0, GETVAL), 1);
  ASSERT_EQ(Sem_Lock(I2cSemId), 0);
  EXPECT_EQ(semctl(I2cSemId, 0, GETVAL), 0);
  ASSERT_EQ(Sem_Unlock(I2cSemId), 0);
  EXPECT_EQ(semctl(I2cSemId, 0, GETVAL), 1);
  // Opening the same key again must return the queue that the kit already made, not a new one.
  EXPECT_EQ(Ipc_MsgQueue(ERRCODE_MSG_KEY), ErrMsgid);
  semctl(I2cSemId, 0, IPC_RMID);
  semctl(SysReqSemId, 0, IPC_RMID);
  msgctl(ErrMsgid, IPC_RMID, nullptr);
}

} // namespace
