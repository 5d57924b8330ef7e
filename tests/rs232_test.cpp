// RS-232 command protocol: frames through Rs232_Dispatch with the reply
// device on a pipe, the result flag and its wait, posting commands through
// the real function-table task, and the direct commands that read or write
// settings fields.
#include "camera/calFunctionTable.h"
#include "camera/calMotor.h"
#include "camera/zoom.h"
#include "control/rs232.h"
#include "control/rs232_internal.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "osd/gui.h"

#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/time.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

// The wall clock of this process, shifted by gClockShiftMs: the date page sets
// the system time while commands may be waiting for their results.
namespace {
std::atomic<int64_t> gClockShiftMs{0};
}
#if !defined(__USE_TIME_BITS64)
extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t us =
      static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 + gClockShiftMs.load() * 1000;
  tv->tv_sec = static_cast<time_t>(us / 1000000);
  tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
  return 0;
}
#endif

namespace {

using Frame = std::array<uint8_t, 6>;

constexpr Frame F(int c, int r1, int r2, int st) {
  return {0xA0,
          static_cast<uint8_t>(c),
          static_cast<uint8_t>(r1),
          static_cast<uint8_t>(r2),
          static_cast<uint8_t>(st),
          0xAF};
}

// Function-table task, started once per test process.
void StartFunctionTableOnce() {
  static bool started = [] {
    FUN_Table_Init();
    return true;
  }();
  (void)started;
}

class Rs232Test : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    OSA_flgCreate(&Rs232_Ack_handel, 0);
    OSA_mutexCreate(&Rs232Mutexid);
  }

  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    rd_ = fds[0];
    wr_ = fds[1];
    fcntl(wr_, F_SETFL, O_NONBLOCK); // as the reply device is opened
    RS232fd = wr_;
    std::memset(ItemSetting, 0, sizeof *ItemSetting);
    DisplayMode = 0;
    SysStatus = 2;
    MainTskOn = 1;
    FunctionExecute = 0;
    ACK_Send_Stop = 0;
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }

  void TearDown() override {
    RS232fd = -1;
    close(rd_);
    close(wr_);
    MainTskOn = 0;
    FunctionExecute = 0;
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }

  // Everything written to the reply device so far (replies are written
  // before the handler returns, so nothing more can come later).
  std::vector<uint8_t> Written() {
    std::vector<uint8_t> out;
    for (;;) {
      pollfd p{rd_, POLLIN, 0};
      if (poll(&p, 1, 0) != 1) break;
      uint8_t buf[64];
      ssize_t n = read(rd_, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

  // Dispatches one frame and returns the one reply it wrote.
  Frame Send(int cmd, int p1, int p2, int p3) {
    Rs232_Dispatch(cmd, p1, p2, p3);
    std::vector<uint8_t> w = Written();
    Frame f{};
    EXPECT_EQ(w.size(), 6u) << "command 0x" << std::hex << cmd;
    if (w.size() >= 6) std::copy(w.begin(), w.begin() + 6, f.begin());
    return f;
  }

  int rd_ = -1;
  int wr_ = -1;
};

// ---- The table and the dispatcher ---------------------------------------------------------

TEST_F(Rs232Test, TableHasEveryCommandAndDefaultsElsewhere) {
  int own = 0;
  for (int c = 0; c < RS232_CMD_NUM; ++c)
    if (SerialFunctionPtr[static_cast<size_t>(c)] != &Rs232_DefaultFun) ++own;
  EXPECT_EQ(own, 121);
  // 0xFF never reaches the table; its entry is the default one.
  EXPECT_EQ(SerialFunctionPtr[0xFF], &Rs232_DefaultFun);
  for (const Rs232PostRow &row : kRs232PostRows)
    EXPECT_NE(SerialFunctionPtr[row.cmd], &Rs232_DefaultFun) << std::hex << int(row.cmd);
}

TEST_F(Rs232Test, FixedAnswers) {
  struct Case {
    Frame in;
    Frame out;
  };
  const Case cases[] = {
      {F(0xFF, 0x12, 0x34, 0x56), F(0xFF, 0x12, 0x34, 0x10)}, // dispatcher's own answer
      {F(0x00, 0x01, 0x02, 0x03), F(0x00, 0x01, 0x02, 0x01)}, // default entry
      {F(0x7B, 0x05, 0x06, 0x07), F(0x7B, 0x05, 0x06, 0x01)}, // not supported
      {F(0xBE, 0x05, 0x06, 0x07), F(0xBE, 0x05, 0x06, 0x00)}, // no action
      {F(0x45, 0x00, 0x00, 0x00), {0xA0, 0x45, '2', '0', '8', 0xAF}},
  };
  for (const Case &c : cases) EXPECT_EQ(Send(c.in[1], c.in[2], c.in[3], c.in[4]), c.out);
}

TEST_F(Rs232Test, CommandCFGivesNoReply) {
  Rs232_Dispatch(0xCF, 1, 2, 3);
  EXPECT_TRUE(Written().empty());
}

TEST_F(Rs232Test, LostRepliesWhenTheDeviceIsNotOpen) {
  RS232fd = -1;
  EXPECT_EQ(Rs232_SendReply(0x45, 1, 2, 0), -1);
  Rs232_Dispatch(0x45, 0, 0, 0); // must not write anywhere else
  EXPECT_TRUE(Written().empty());
}

// ---- Settings fields ------------------------------------------------------------------------

TEST_F(Rs232Test, RemoteDataWordsStoreAndReadBack) {
  struct Word {
    int cmd;
    uint16_t ItemSettingRec::*field;
  };
  const Word words[] = {{0x52, &ItemSettingRec::remoteData0},
                        {0x53, &ItemSettingRec::remoteData1},
                        {0x54, &ItemSettingRec::remoteData2}};
  for (const Word &w : words) {
    EXPECT_EQ(Send(w.cmd, 1, 0x40 + w.cmd, 0), F(w.cmd, 1, 0x40 + w.cmd, 0x00));
  }
  for (const Word &w : words) {
    EXPECT_EQ(ItemSetting->*w.field, 0x40 + w.cmd);
    EXPECT_EQ(Send(w.cmd, 0, 0x99, 0), F(w.cmd, 0, 0x40 + w.cmd, 0x00));
  }
  EXPECT_EQ(Send(0x53, 2, 7, 0), F(0x53, 2, 7, 0x01));
  EXPECT_EQ(ItemSetting->remoteData1, 0x40 + 0x53); // untouched by the refused p1
}

TEST_F(Rs232Test, FieldQueries) {
  ItemSetting->dipSwitch = 0x2B;
  ItemSetting->autoExposure = 1;
  ItemSetting->lamp = 2;
  ItemSetting->photoText = 1;
  ItemSetting->freezeOn = 1;
  ItemSetting->imageMode = 2;
  ItemSetting->reserved6 = 0x66;
  ItemSetting->brightness = 40;
  ItemSetting->nightBrightness = 70;
  ItemSetting->volume = 0x1234;
  EXPECT_EQ(Send(0x29, 9, 8, 7), F(0x29, 0x2B, 8, 0));
  EXPECT_EQ(Send(0x46, 9, 8, 7), F(0x46, 1, 8, 0));
  EXPECT_EQ(Send(0x50, 9, 8, 7), F(0x50, 2, 8, 0));
  EXPECT_EQ(Send(0x51, 9, 8, 7), F(0x51, 1, 8, 0));
  EXPECT_EQ(Send(0x78, 9, 8, 7), F(0x78, 1, 8, 0));
  EXPECT_EQ(Send(0x87, 9, 8, 7), F(0x87, 1, 8, 0));
  EXPECT_EQ(Send(0x88, 9, 8, 7), F(0x88, 0x66, 8, 0));
  EXPECT_EQ(Send(0xD7, 9, 8, 7), F(0xD7, 0x34, 0x12, 0));
  // Brightness in force: normal, then night vision.
  EXPECT_EQ(Send(0x7A, 9, 8, 7), F(0x7A, 0, 40, 0));
  EXPECT_EQ(Send(0x89, 9, 8, 7), F(0x89, 40, 8, 0));
  ItemSetting->nightVision = 1;
  ItemSetting->autoExposure = 0;
  EXPECT_EQ(Send(0x7A, 9, 8, 7), F(0x7A, 1, 70, 0));
  EXPECT_EQ(Send(0x89, 9, 8, 7), F(0x89, 70, 8, 0));
  ItemSetting->imageMode = 1;
  EXPECT_EQ(Send(0x87, 9, 8, 7), F(0x87, 0, 8, 0));
}

TEST_F(Rs232Test, PowerStateAnswers) {
  const std::array<std::array<int, 2>, 4> expected = {{{1, 0}, {0, 0}, {1, 1}, {0, 1}}};
  for (int s = 0; s < 4; ++s) {
    SysStatus = s;
    EXPECT_EQ(Send(0xB7, 9, 9, 9), F(0xB7, expected[s][0], expected[s][1], 0)) << s;
  }
}

TEST_F(Rs232Test, SwitchesTakeOnlyZeroOrOne) {
  ItemSetting->keyTone = 1;
  EXPECT_EQ(Send(0xE5, 0, 0, 0), F(0xE5, 0, 0, 0));
  EXPECT_EQ(ItemSetting->keyTone, 0);
  EXPECT_EQ(Send(0xE5, 2, 0, 0), F(0xE5, 2, 0, 1));
  EXPECT_EQ(ItemSetting->keyTone, 0);
  EXPECT_EQ(Send(0x59, 1, 0, 0), F(0x59, 1, 0, 0));
  EXPECT_EQ(KeyPadDetectStart.load(), 1);
  EXPECT_EQ(Send(0x59, 3, 0, 0), F(0x59, 3, 0, 1));
  EXPECT_EQ(KeyPadDetectStart.load(), 1);
  KeyPadDetectStart = 0;
}

TEST_F(Rs232Test, RegisterSelectionRepliesFirst) {
  EXPECT_EQ(Send(0xFA, 0x12, 0x34, 0x56), F(0xFA, 0x12, 0x34, 0));
  EXPECT_EQ(cRegID, 0x12);
  EXPECT_EQ(wAddress, 0x5634);
}

TEST_F(Rs232Test, MainsFrequencyRefusesUnknownValues) {
  ItemSetting->acFrequency = 1;
  EXPECT_EQ(Send(0xB8, 5, 0, 0), F(0xB8, 5, 0, 1));
  EXPECT_EQ(ItemSetting->acFrequency, 1);
  // Same value: nothing to do, done.
  EXPECT_EQ(Send(0xB8, 1, 0, 0), F(0xB8, 1, 0, 0));
}

TEST_F(Rs232Test, ZoomAndFocusValues) {
  Zoom = 20;
  PixelZoom = 5;
  DigZoomCurStep = 300;
  Focus = 0x1F4;
  EXPECT_EQ(Send(0x60, 9, 9, 9), F(0x60, 25, 0, 0));
  EXPECT_EQ(Send(0x8A, 9, 9, 9), F(0x8A, 0x45, 0x01, 0)); // 325
  EXPECT_EQ(Send(0x64, 9, 9, 9), F(0x64, 0xF4, 0x01, 0));
  // 0x62 keeps the digital step within the limit minus the pixel maximum.
  ItemSetting->digitalZoomLimit = 60;
  PixelZoomMax = 17;
  DigZoomCurStep = 50;
  EXPECT_EQ(Send(0x62, 9, 8, 9), F(0x62, 43, 8, 0));
  EXPECT_EQ(DigZoomCurStep.load(), 43);
  DigZoomCurStep = 10;
  EXPECT_EQ(Send(0x62, 9, 8, 9), F(0x62, 10, 8, 0));
  Zoom = 0;
  PixelZoom = 0;
  PixelZoomMax = 0;
  DigZoomCurStep = 0;
  Focus = 0;
}

TEST_F(Rs232Test, ScreenOwnedFollowsTheMachineState) {
  struct Case {
    int displayMode;
    int owned;
  };
  // 0 live, 1 thumbnails (state 7), 3 one file (9), 6 slide show (12), 7 recording (4).
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{6, 1}, Case{7, 0}}) {
    DisplayMode = c.displayMode;
    EXPECT_EQ(Send(0x8B, 0, 4, 0), F(0x8B, c.owned, 4, 0)) << c.displayMode;
  }
  DisplayMode = 0;
}

TEST_F(Rs232Test, ProjectorTypeRepliesFirstAndLeavesNoResult) {
  EXPECT_EQ(Send(0x43, 1, 0, 0), F(0x43, 1, 0, 0));
  EXPECT_EQ(ItemSetting->projectorType, 1);
  // The function's own report must not answer the next command.
  EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
}

TEST_F(Rs232Test, BaudSelectionAndServiceMenuRequest) {
  EXPECT_EQ(Send(0xCA, 1, 0, 0), F(0xCA, 1, 0, 0));
  EXPECT_EQ(ItemSetting->rs232Baud, 1);
  EXPECT_EQ(Send(0xCA, 7, 0, 0), F(0xCA, 7, 0, 0)); // any p1 answers done
  EXPECT_EQ(ItemSetting->rs232Baud, 1);
  EXPECT_EQ(Send(0xDC, 1, 0, 0), F(0xDC, 1, 0, 0));
  EXPECT_EQ(ServiecMenuStart.load(), 2);
  EXPECT_EQ(Send(0xDC, 0, 0, 0), F(0xDC, 0, 0, 0));
  EXPECT_EQ(ServiecMenuStart.load(), 1);
  ServiecMenuStart = 0;
}

TEST_F(Rs232Test, PendingCommandsAnswerFailedWithoutAResult) {
  for (int cmd : {0x0A, 0x4B, 0xD8, 0xE8, 0xE9, 0xEF, 0xF4, 0xF9, 0xFB, 0xFE}) {
    EXPECT_EQ(Send(cmd, 1, 2, 3), F(cmd, 1, 2, 0x01)) << std::hex << cmd;
    EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
  }
}

// ---- Result flag and wait ------------------------------------------------------------------

TEST_F(Rs232Test, ReportSetsOneBitAndTheWaitTakesThemInOrder) {
  struct Case {
    int result;
    uint8_t status;
  };
  for (Case c : {Case{0, 0x00}, Case{-1000, 0x01}, Case{4, 0x10}, Case{-5, 0x10}}) {
    EXPECT_EQ(Rs232_ReportResult(c.result), c.result);
    EXPECT_EQ(Rs232_WaitResultSince(1, 0xFFFFFFFF), c.status) << c.result;
  }
  // Two bits at once (set by hand): bit 0 before bit 1 before bit 2, one per wait.
  Flg_Set(&Rs232_Ack_handel, RS232_ACK_ALL);
  EXPECT_EQ(Rs232_WaitResult(1), 0x00);
  EXPECT_EQ(Rs232_WaitResult(1), 0x01);
  EXPECT_EQ(Rs232_WaitResult(1), 0x10);
  EXPECT_EQ(Rs232_WaitResult(1), 0x01); // nothing left: no result in time
  EXPECT_EQ(Rs232_WaitResult(0), 0x01);
}

TEST_F(Rs232Test, AckSendStopSuppressesReports) {
  ACK_Send_Stop = 1;
  Rs232_ReportResult(0);
  ACK_Send_Stop = 0;
  EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
  {
    Rs232DirectCall direct;
    Rs232_ReportResult(0);
  }
  EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
}

// A handler that reports and then returns: the reply waits for its return.
TEST_F(Rs232Test, ReplyWaitsForTheReportingHandlerToReturn) {
  std::atomic<uint32_t> returnedAt{0};
  const uint32_t mark = Rs232_ResultMark();
  std::thread handler([&] {
    FunctionExecute = 1;
    Sleep_ms(20);
    Rs232_ReportResult(0);
    Sleep_ms(5); // still inside the handler
    returnedAt = Time_ms();
    FunctionExecute = 0;
  });
  const uint8_t status = Rs232_WaitResultSince(100, mark);
  const uint32_t answeredAt = Time_ms();
  handler.join();
  EXPECT_EQ(status, 0x00);
  EXPECT_GE(answeredAt, returnedAt.load());
}

// A handler that reports and keeps working is answered as it reports.
TEST_F(Rs232Test, HandlerThatKeepsWorkingIsAnsweredAtItsReport) {
  std::atomic<bool> stillWorking{true};
  std::atomic<bool> answered{false};
  const uint32_t mark = Rs232_ResultMark();
  std::thread handler([&] {
    FunctionExecute = 1;
    Rs232_ReportResult(0);
    // The lens keeps moving until the command has been answered.
    for (int i = 0; i < 500 && !answered; ++i) Sleep_ms(10);
    stillWorking = answered.load();
    FunctionExecute = 0;
  });
  EXPECT_EQ(Rs232_WaitResultSince(100, mark), 0x00);
  answered = true;
  handler.join();
  EXPECT_TRUE(stillWorking.load());
}

// Setting the clock while a command waits changes neither its bound nor its
// result.
TEST_F(Rs232Test, ClockSetDuringTheWaitDoesNotEndIt) {
  for (int64_t shift : {int64_t{3600000}, int64_t{-3600000}}) {
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
    const uint32_t mark = Rs232_ResultMark();
    std::thread handler([shift] {
      Sleep_ms(150);
      gClockShiftMs += shift; // the date is set
      Sleep_ms(250);
      Rs232_ReportResult(0);
    });
    EXPECT_EQ(Rs232_WaitResultSince(10, mark), 0x00) << shift;
    handler.join();
    gClockShiftMs = 0;
  }
}

// ---- Posting commands ------------------------------------------------------------------------

TEST_F(Rs232Test, PostingCommandAnswersWithTheHandlersResult) {
  StartFunctionTableOnce();
  // 0x14 posts 167 AutoEraseFun: 0 and 1 are stored, other values refused (-1000).
  EXPECT_EQ(Send(0x14, 1, 0, 0), F(0x14, 1, 0, 0x00));
  EXPECT_EQ(ItemSetting->autoErase, 1);
  EXPECT_EQ(Send(0x14, 0, 0, 0), F(0x14, 0, 0, 0x00));
  EXPECT_EQ(ItemSetting->autoErase, 0);
  EXPECT_EQ(Send(0x14, 7, 3, 0), F(0x14, 7, 3, 0x01));
  EXPECT_EQ(ItemSetting->autoErase, 0);
  // 0x34 posts 156 LogoTimeFun (4..30).
  EXPECT_EQ(Send(0x34, 12, 0, 0), F(0x34, 12, 0, 0x00));
  EXPECT_EQ(ItemSetting->logoTime, 12);
  EXPECT_EQ(Send(0x34, 31, 0, 0), F(0x34, 31, 0, 0x01));
  EXPECT_EQ(ItemSetting->logoTime, 12);
}

TEST_F(Rs232Test, CommandsInARowAreEachAnsweredWithTheirOwnResult) {
  StartFunctionTableOnce();
  for (int i = 0; i < 20; ++i) {
    const int p1 = (i % 3 == 2) ? 9 : i % 2;
    EXPECT_EQ(Send(0x14, p1, 0, 0), F(0x14, p1, 0, p1 == 9 ? 0x01 : 0x00)) << i;
  }
}

TEST_F(Rs232Test, RefusedWhileBusyAnswersOtherResult) {
  FunctionExecute = 1; // a handler is running: the poster refuses with 4
  EXPECT_EQ(Send(0x14, 0, 0, 0), F(0x14, 0, 0, 0x10));
  FunctionExecute = 0;
}

TEST_F(Rs232Test, ParameterChecksRefuseWithoutPosting) {
  struct Case {
    Frame in;
    Frame out;
  };
  const Case cases[] = {
      {F(0x15, 0x0B, 0, 0), F(0x15, 0x01, 0, 0x01)}, {F(0x15, 0, 0, 0), F(0x15, 0x01, 0, 0x01)},
      {F(0x36, 2, 5, 0), F(0x36, 2, 5, 0x01)},       {F(0x37, 9, 5, 0), F(0x37, 9, 5, 0x01)},
      {F(0xA0, 7, 0, 0), F(0xA0, 7, 0, 0x01)},       {F(0xAB, 2, 0, 0), F(0xAB, 2, 0, 0x01)},
      {F(0xB0, 2, 0, 0), F(0xB0, 2, 0, 0x01)},       {F(0xB1, 3, 0, 0), F(0xB1, 3, 0, 0x01)},
      {F(0xB3, 3, 0, 0), F(0xB3, 3, 0, 0x01)},       {F(0xB6, 3, 0, 0), F(0xB6, 3, 0, 0x01)},
      {F(0xCB, 2, 0, 0), F(0xCB, 2, 0, 0x01)},
  };
  // Were anything posted, the busy poster would report 4 (0x10) instead.
  FunctionExecute = 1;
  const uint16_t limit = ItemSetting->digitalZoomLimit = 33;
  for (const Case &c : cases) {
    EXPECT_EQ(Send(c.in[1], c.in[2], c.in[3], c.in[4]), c.out) << std::hex << int(c.in[1]);
    EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
  }
  EXPECT_EQ(ItemSetting->digitalZoomLimit, limit);
  FunctionExecute = 0;
}

TEST_F(Rs232Test, DigitalZoomLimitAnswersTheStepOfEachLimit) {
  const uint8_t steps[10] = {0, 18, 28, 36, 41, 46, 50, 53, 56, 60};
  FunctionExecute = 1; // the post is refused at once (0x10); r1 is the point here
  for (int p1 = 1; p1 <= 10; ++p1)
    EXPECT_EQ(Send(0x15, p1, 0, 0), F(0x15, steps[p1 - 1], 0, 0x10)) << p1;
  FunctionExecute = 0;
}

// A result that comes after a command's wait has ended stays for the next one.
TEST_F(Rs232Test, LateResultIsTakenByTheNextCommand) {
  EXPECT_EQ(Rs232_WaitResult(1), 0x01); // nothing came in time
  Rs232_ReportResult(4);                // ... and now the late result
  MainTskOn = 0;                        // the next post is dropped without a report
  EXPECT_EQ(Send(0x14, 0, 0, 0), F(0x14, 0, 0, 0x10));
}

// ... unless the next command's own function reports within the first round.
TEST_F(Rs232Test, OwnPromptResultReplacesALateOne) {
  StartFunctionTableOnce();
  Rs232_ReportResult(-1000); // left over
  EXPECT_EQ(Send(0x14, 1, 0, 0), F(0x14, 1, 0, 0x00));
  EXPECT_FALSE(Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_ALL, OSA_FLG_MODE_OR));
}

// Before start-up has finished the poster drops the code: 0x01 after the full
// wait (100 rounds of 100 ms for 0x14).
TEST_F(Rs232Test, BeforeStartUpPostingCommandFailsAfterItsFullWait) {
  MainTskOn = 0;
  const uint32_t start = Time_ms();
  EXPECT_EQ(Send(0x14, 1, 0, 0), F(0x14, 1, 0, 0x01));
  EXPECT_GE(Time_ms() - start, 10000u);
  EXPECT_EQ(ItemSetting->autoErase, 0);
}

TEST_F(Rs232Test, ErrorCodeEraseRepliesAtOnce) {
  FunctionExecute = 1; // whatever the post gives, the reply came first with 0x00
  EXPECT_EQ(Send(0x55, 3, 4, 5), F(0x55, 3, 4, 0x00));
  FunctionExecute = 0;
  Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
}

} // namespace
