// Key function table: posting rules and dispatch by the running task, the
// 200 ms repeat guard, and the navigation handlers' window move. The task
// runs as in the camera; a dispatch hook stands in for the handlers of units
// not built here and records what the task would have run.
#include "camera/calFunctionTable.h"
#include "tests/function_table_inputs.h"
#include "camera/capture.h"
#include "camera/power.h"
#include "camera/zoom.h"
#include "control/avserver.h"
#include "control/hostmsg.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "media/ExterControl.h"
#include "media/PlayBack.h"
#include "media/ServiceMenu.h"
#include "media/password.h"
#include "media/storage.h"
#include "osd/annotation.h"
#include "osd/datetime.h"
#include "osd/ethernet_page.h"
#include "osd/mainmenu.h"
#include "osd/mask.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/msg.h>
#include <thread>
#include <vector>

namespace {

// ---- A video server that answers every request and remembers it -----------------------

class FakeAvServer {
public:
  FakeAvServer() {
    Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeAvServer() {
    AV_MSG stop{};
    stop.mtype = AV_TYPE_REQUEST;
    stop.body.command = kStop;
    msgsnd(Msgqid, &stop, AV_MSG_BODY_SIZE, 0);
    thread_.join();
  }
  std::vector<std::pair<int, int>> Requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
  }

private:
  static constexpr int kStop = -12345;
  void Run() {
    for (;;) {
      AV_MSG msg{};
      if (msgrcv(Msgqid, &msg, AV_MSG_BODY_SIZE, AV_TYPE_REQUEST, 0) < 0) return;
      if (msg.body.command == kStop) return;
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.emplace_back(msg.body.command, msg.body.value1);
      }
      if (msg.body.replyType != 0) {
        msg.mtype = msg.body.replyType;
        msgsnd(Msgqid, &msg, AV_MSG_BODY_SIZE, 0);
      }
    }
  }
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::pair<int, int>> requests_;
};

// ---- What the task dispatched --------------------------------------------------------------

struct Dispatch {
  int code, state;
  FunctionHandler handler;
  int p1, p2, p3;
  uint32_t startMs;
};

std::mutex gLogLock;
std::vector<Dispatch> gLog;
// A handler that takes a while, and what a handler does on entry.
std::atomic<FunctionHandler> gSlowHandler{nullptr};
std::atomic<int> gSlowMs{0};
std::atomic<FunctionHandler> gLockingHandler{nullptr}; // sets ActionLock on entry

void Hook(int code, int state, FunctionHandler handler, int p1, int p2, int p3) {
  {
    std::lock_guard<std::mutex> hold(gLogLock);
    gLog.push_back({code, state, handler, p1, p2, p3, Time_ms()});
  }
  if (handler == gLockingHandler.load()) ActionLock = 1;
  if (handler == gSlowHandler.load()) Sleep_ms(static_cast<uint32_t>(gSlowMs.load()));
  Rs232_ReportResult(0);
}

std::vector<Dispatch> Log() {
  std::lock_guard<std::mutex> hold(gLogLock);
  return gLog;
}

template <class Pred> bool WaitFor(Pred pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The next result reported within timeoutMs (0 when none came). The bound
// only limits how long a missing report is waited for; a loaded machine
// (many test processes on two cores) may take a while to schedule the task.
uint32_t WaitReport(int timeoutMs = 5000) {
  uint32_t bit = 0;
  WaitFor([&] { return (bit = TakeReport()) != 0; }, timeoutMs);
  return bit;
}

size_t LogSize() {
  return Log().size();
}

class FunctionTableTaskTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      OSA_flgCreate(&Rs232_Ack_handel, 0);
      FUN_Table_Init();
      started = true;
    }
    server_ = new FakeAvServer;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    FUN_Table_SetDispatchHook(&Hook);
    MainTskOn = 1;
    ResetInputs();
    gSlowHandler = nullptr;
    gLockingHandler = nullptr;
    ASSERT_TRUE(TaskIdle());
    {
      std::lock_guard<std::mutex> hold(gLogLock);
      gLog.clear();
    }
    server_->Clear();
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
  }
  void TearDown() override {
    ResetInputs();
    TaskIdle();
  }

  // No handler running and the repeat guard open again.
  static bool TaskIdle() {
    return WaitFor([] { return FunctionExecute.load() == 0 && KeyEnable.load() == 1; }, 5000);
  }

  // Posts code and waits until the task has dispatched it (report 0 from the hook).
  static Dispatch RunOne(int code, int p1 = 0, int p2 = 0, int p3 = 0) {
    const size_t before = LogSize();
    FUN_Table_Post(code, p1, p2, p3);
    EXPECT_EQ(WaitReport(), RS232_ACK_DONE) << "code " << code;
    EXPECT_TRUE(WaitFor([&] { return LogSize() > before && FunctionExecute.load() == 0; }, 5000));
    const auto log = Log();
    return log.empty() ? Dispatch{} : log.back();
  }

  // Runs a handler so that the 200 ms repeat guard closes, and makes sure it
  // is still closed on return: on a slow machine (the ARM build under
  // emulation) the 200 ms can be over by the time the handler is seen to
  // finish, and then it runs again.
  static void CloseGuard(int code) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      RunOne(code);
      if (KeyEnable.load() == 0) return;
      ASSERT_TRUE(TaskIdle());
    }
    FAIL() << "the repeat guard did not stay closed after a handler";
  }

  static FakeAvServer *server_;
};
FakeAvServer *FunctionTableTaskTest::server_ = nullptr;

// ---- Repeat guard ---------------------------------------------------------------------------

TEST_F(FunctionTableTaskTest, GuardedKeyAfterAHandlerIsDroppedThenRuns) {
  CloseGuard(3); // any handler closes the guard
  const size_t ran = LogSize();
  FUN_Table_Post(41, 0, 0, 0);
  EXPECT_EQ(WaitReport(), RS232_ACK_OTHER);
  Sleep_ms(50);
  EXPECT_EQ(LogSize(), ran);

  Sleep_ms(250);
  const Dispatch d = RunOne(41);
  EXPECT_EQ(d.code, 41);
  EXPECT_EQ(d.handler, &StorageCapture);
  EXPECT_EQ(d.state, MACHINE_LIVE);
}

TEST_F(FunctionTableTaskTest, ExemptCodesAndHandlersRunAtOnce) {
  struct Case {
    const char *what;
    bool menuOpen;
    int code, p3;
    FunctionHandler expected; // nullptr: dropped by the guard
  };
  const Case cases[] = {
      {"menu row", true, 56, 0, &ImageModeFun},
      {"RS-232 code above 135", false, 150, 0, &CopyToUsbFun},
      {"absolute focus value", false, 106, 0, &FocusPositionFun},
      {"zoom handler repeats by itself", false, 12, 0, &ZoomFun},
      {"brightness handler repeats by itself", false, 16, 0, &BrightPlus},
      {"menu Left release", true, 14, 1, &KeyLeftFun},
      {"menu Left press is guarded", true, 14, 0, nullptr},
      {"panel Lamp is guarded", false, 31, 0, nullptr},
      {"slave Capture is guarded", false, 112, 0, nullptr},
  };
  for (const Case &c : cases) {
    ResetInputs();
    ASSERT_TRUE(TaskIdle()) << c.what;
    hMainFrameWin = c.menuOpen ? 1 : 0;
    CloseGuard(154); // a handler ran just now
    const size_t before = LogSize();
    FUN_Table_Post(c.code, 7, 8, c.p3);
    if (c.expected) {
      EXPECT_EQ(WaitReport(), RS232_ACK_DONE) << c.what;
      ASSERT_TRUE(WaitFor([&] { return LogSize() > before; }, 5000)) << c.what;
      const Dispatch d = Log().back();
      EXPECT_EQ(d.handler, c.expected) << c.what;
      EXPECT_EQ(d.p3, c.p3) << c.what;
    } else {
      EXPECT_EQ(WaitReport(), RS232_ACK_OTHER) << c.what;
      Sleep_ms(20);
      EXPECT_EQ(LogSize(), before) << c.what;
    }
  }
}

// ---- Blocking flags and bypasses ----------------------------------------------------------------

TEST_F(FunctionTableTaskTest, ZoomReleaseWhileBusyStopsAtOnceAndRunsLater) {
  gSlowHandler = &LampFun;
  gSlowMs = 300;
  FUN_Table_Post(3, 1, 0, 0);
  ASSERT_TRUE(WaitFor([] { return FunctionExecute.load() == 1; }, 5000));

  FUN_Table_Post(12, 0, 0, 1); // zoom released
  EXPECT_EQ(ZommStopflag.load(), 1);
  EXPECT_EQ(TakeReport(), 0u); // queued, not refused

  FUN_Table_Post(12, 0, 0, 0); // a new press is refused while busy
  EXPECT_EQ(TakeReport(), RS232_ACK_OTHER);
  FUN_Table_Post(108, 40, 0, 0); // absolute zoom value passes too

  ASSERT_TRUE(WaitFor([] { return LogSize() == 3 && FunctionExecute.load() == 0; }, 5000));
  const auto log = Log();
  EXPECT_EQ(log[0].handler, &LampFun);
  EXPECT_EQ(log[1].handler, &ZoomFun);
  EXPECT_EQ(log[1].p3, 1);
  EXPECT_GE(log[1].startMs - log[0].startMs, 290u);
  EXPECT_EQ(log[2].handler, &ZoomPositionFun);
  EXPECT_EQ(log[2].p1, 40);
}

TEST_F(FunctionTableTaskTest, BlockingFlagsRefuseAtThePoster) {
  for (auto *flag : {&Event_Enter_Pause, &ActionLock}) {
    ResetInputs();
    *flag = 1;
    FUN_Table_Post(150, 0, 0, 0);
    EXPECT_EQ(WaitReport(), RS232_ACK_OTHER);
    Sleep_ms(20);
    EXPECT_EQ(LogSize(), 0u);
  }
}

TEST_F(FunctionTableTaskTest, MessageBoxPassesOnlyNavigation) {
  struct Case {
    int code;
    FunctionHandler expected; // nullptr: refused
  };
  const Case cases[] = {{10, nullptr},     {11, &KeyEnterFun}, {12, &KeyUpFun},  {13, &KeyDownFun},
                        {14, &KeyLeftFun}, {15, &KeyRightFun}, {3, nullptr},     {33, &KeyEnterFun},
                        {143, nullptr},    {147, &KeyLeftFun}, {98, &KeyLeftFun}};
  for (const Case &c : cases) {
    ASSERT_TRUE(TaskIdle());
    MsgBox = 5;
    const size_t before = LogSize();
    FUN_Table_Post(c.code, 0, 0, 0);
    if (c.expected) {
      EXPECT_EQ(WaitReport(), RS232_ACK_DONE) << c.code;
      ASSERT_TRUE(WaitFor([&] { return LogSize() > before; }, 5000));
      EXPECT_EQ(Log().back().handler, c.expected) << c.code;
      EXPECT_EQ(Log().back().state, MACHINE_MENU) << c.code;
    } else {
      EXPECT_EQ(WaitReport(), RS232_ACK_OTHER) << c.code;
      Sleep_ms(20);
      EXPECT_EQ(LogSize(), before) << c.code;
    }
  }
}

// ---- Continuous capture
// -----------------------------------------------------------------------------

TEST_F(FunctionTableTaskTest, CaptureWhileContinuousCaptureStopsIt) {
  struct Inputs {
    int display;
    int videoSource;
    bool menu, paint, pan, out7;
  };
  const Inputs inputs[] = {{0, 0, false, false, false, false}, {0, 0, false, true, false, false},
                           {7, 0, false, false, false, false}, {0, 0, false, false, true, false},
                           {0, 0, true, false, false, false},  {0, 1, false, false, false, false},
                           {0, 0, false, false, false, true}};
  int checked = 0;
  for (const Inputs &in : inputs) {
    for (int code = 0; code < FUN_CODE_NUM; ++code) {
      ResetInputs();
      DisplayMode = in.display;
      ItemSetting->videoSource = static_cast<uint16_t>(in.videoSource);
      hMainFrameWin = in.menu ? 1 : 0;
      PaintMainWin = in.paint ? 1 : 0;
      PanMode = in.pan ? 1 : 0;
      ItemSetting->outputResolution = in.out7 ? 7 : 0;
      const int state = GetMachineStatus();
      if (FUN_Table_Slot(code, state) != &StorageCapture) continue;
      ItemSetting->captureAction = 1;
      CaptureContinue = 1;
      FUN_Table_Post(code, 0, 0, 0);
      EXPECT_EQ(TakeReport(), RS232_ACK_DONE) << code << " in state " << state;
      ++checked;
    }
  }
  EXPECT_GE(checked, 30);
  Sleep_ms(20);
  EXPECT_EQ(LogSize(), 0u); // nothing reached the capture handler

  // Single capture: the key is posted as usual.
  ResetInputs();
  ItemSetting->captureAction = 0;
  CaptureContinue = 1;
  EXPECT_EQ(RunOne(41).handler, &StorageCapture);
}

TEST_F(FunctionTableTaskTest, PowerDuringContinuousCaptureWaitsThenPosts) {
  ItemSetting->captureAction = 1;
  CaptureContinue = 1;
  const uint32_t start = Time_ms();
  const Dispatch d = RunOne(0, 0, 0, 0);
  EXPECT_GE(Time_ms() - start, 100u);
  EXPECT_EQ(d.handler, &PowerSeting);
}

// ---- Thumbnail page build
// ------------------------------------------------------------------------

TEST_F(FunctionTableTaskTest, ThumbnailBuildAnswersZeroAndMenuCancels) {
  ThumbanilProcessing = 1;
  for (int code : {41, 3, 150, 142}) {
    FUN_Table_Post(code, 0, 0, 0);
    EXPECT_EQ(TakeReport(), RS232_ACK_DONE) << code;
  }
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(ExitRuningThumb.load(), 0);

  for (int code : {10, 32, 94, 143}) { // Menu from every source
    server_->Clear();
    ExitRuningThumb = 0;
    FUN_Table_Post(code, 0, 0, 0);
    EXPECT_EQ(TakeReport(), RS232_ACK_DONE) << code;
    EXPECT_EQ(ExitRuningThumb.load(), 1) << code;
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u) << code;
    EXPECT_EQ(requests[0].first, 167) << code;
  }
  Sleep_ms(20);
  EXPECT_EQ(LogSize(), 0u);

  // Once the page is done, the next event clears the cancel mark.
  ThumbanilProcessing = 0;
  RunOne(150);
  EXPECT_EQ(ExitRuningThumb.load(), 0);
}

// ---- States and slots
// ------------------------------------------------------------------------------

TEST_F(FunctionTableTaskTest, StandbyRunsOnlyPowerAndSource) {
  DisplayMode = 8;
  FUN_Table_Post(3, 0, 0, 0);
  EXPECT_EQ(WaitReport(), RS232_ACK_OTHER);
  FUN_Table_Post(150, 0, 0, 0);
  EXPECT_EQ(WaitReport(), RS232_ACK_OTHER);
  const Dispatch power = RunOne(0, 1, 0, 0);
  EXPECT_EQ(power.handler, &PowerSeting);
  EXPECT_EQ(power.state, MACHINE_STANDBY);
  const Dispatch source = RunOne(141, 2, 0, 0); // above 135: not guarded
  EXPECT_EQ(source.handler, &StandbySourceFun);
  EXPECT_EQ(source.p1, 2);
}

TEST_F(FunctionTableTaskTest, NullSlotIsDroppedWithFour) {
  struct Case {
    int display, code;
  };
  for (const Case c : {Case{1, 4}, Case{0, 93}, Case{0, 149}, Case{0, 200}, Case{0, -1}}) {
    ASSERT_TRUE(TaskIdle());
    DisplayMode = c.display;
    FUN_Table_Post(c.code, 0, 0, 0);
    EXPECT_EQ(WaitReport(), RS232_ACK_OTHER) << c.code;
  }
  Sleep_ms(20);
  EXPECT_EQ(LogSize(), 0u);
}

TEST_F(FunctionTableTaskTest, NothingIsPostedBeforeStartUpEnds) {
  MainTskOn = 0;
  EXPECT_EQ(FUN_Table_Post(150, 0, 0, 0), 0);
  Sleep_ms(30);
  EXPECT_EQ(TakeReport(), 0u);
  EXPECT_EQ(LogSize(), 0u);
}

TEST_F(FunctionTableTaskTest, ParametersReachTheHandlerAsBytes) {
  const Dispatch d = RunOne(150, 0x1FF, 0x102, 0x3);
  EXPECT_EQ(d.p1, 0xFF);
  EXPECT_EQ(d.p2, 0x02);
  EXPECT_EQ(d.p3, 0x03);
}

// ---- Rotation waits for the media side
// ---------------------------------------------------------------

TEST_F(FunctionTableTaskTest, AfterRotationTheNextEventWaitsForTheBlockingFlags) {
  struct Case {
    int code;
    FunctionHandler handler;
    bool nextRuns;
  };
  for (const Case c : {Case{38, &RotationFun, true}, Case{31, &LampFun, false}}) {
    ResetInputs();
    ASSERT_TRUE(TaskIdle());
    {
      std::lock_guard<std::mutex> hold(gLogLock);
      gLog.clear();
    }
    gLockingHandler = c.handler; // the handler starts a media change
    RunOne(c.code);
    ASSERT_EQ(ActionLock.load(), 1);
    FUN_Table_Post(106, 9, 0, 0); // absolute value: passes the poster's flags
    std::thread release([] {
      Sleep_ms(200);
      ActionLock = 0;
    });
    const uint32_t released = Time_ms() + 200;
    if (c.nextRuns) {
      EXPECT_EQ(WaitReport(), RS232_ACK_DONE);
      ASSERT_TRUE(WaitFor([] { return LogSize() == 2; }, 5000));
      EXPECT_EQ(Log()[1].handler, &FocusPositionFun);
      EXPECT_GE(Log()[1].startMs + 5, released);
    } else {
      EXPECT_EQ(WaitReport(), RS232_ACK_OTHER); // taken at once, dropped by the task
      Sleep_ms(20);
      EXPECT_EQ(LogSize(), 1u);
    }
    release.join();
    gLockingHandler = nullptr;
  }
}

// ---- Real handlers
// ------------------------------------------------------------------------------------

TEST_F(FunctionTableTaskTest, PasswordKeyTypesThroughTheTask) {
  FUN_Table_SetDispatchHook(nullptr);
  PassWordHandel = 1;
  FUN_Table_Post(27, 0, 0, 0);
  EXPECT_TRUE(WaitFor([] { return std::strcmp(PassWord, "B") == 0; }, 5000));
}

TEST_F(FunctionTableTaskTest, ArrowsMoveTheWindowBesideTheLivePicture) {
  struct Case {
    const char *what;
    FunctionHandler fn;
    int state, p3;
    bool frozen, msgBox;
    int direction; // 0: no window move
  };
  const Case cases[] = {
      {"up", &KeyUpFun, MACHINE_FILE_LIVE, 0, false, false, 1},
      {"down", &KeyDownFun, MACHINE_FILE_LIVE, 0, false, false, 2},
      {"left", &KeyLeftFun, MACHINE_FILE_LIVE, 0, false, false, 3},
      {"right release too", &KeyRightFun, MACHINE_FILE_LIVE, 1, false, false, 4},
      {"frozen", &KeyUpFun, MACHINE_FILE_LIVE, 0, true, false, 0},
      {"message box", &KeyLeftFun, MACHINE_FILE_LIVE, 0, false, true, 0},
      {"menu", &KeyUpFun, MACHINE_MENU, 0, false, false, 0},
      {"enter has no direction", &KeyEnterFun, MACHINE_FILE_LIVE, 0, false, false, 0},
  };
  for (const Case &c : cases) {
    server_->Clear();
    MachineStatus = c.state;
    ItemSetting->freezeOn = c.frozen ? 1 : 0;
    MsgBox = c.msgBox ? 1 : 0;
    c.fn(0, 0, c.p3, 1);
    EXPECT_EQ(TakeReport(), RS232_ACK_DONE) << c.what;
    const auto requests = server_->Requests();
    if (c.direction) {
      ASSERT_EQ(requests.size(), 1u) << c.what;
      EXPECT_EQ(requests[0], std::make_pair(127, c.direction)) << c.what;
    } else {
      EXPECT_TRUE(requests.empty()) << c.what;
    }
  }
}

// ---- Refusal lines and the focus counter -------------------------------------------------------

TEST_F(FunctionTableTaskTest, RefusalLinesShowCodesStateAndFlags) {
  // The poster's line: last posted and last offered code, code and state, the flags.
  gKorvexLastFinshCommandID = 77;
  DisplayMode = 3;
  ActionLock = 1;
  testing::internal::CaptureStdout();
  FUN_Table_Post(150, 0, 0, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(TakeReport(), RS232_ACK_OTHER);
  EXPECT_NE(out.find("\r\n P(77,150) A(150,9)=> 0, 0, 1, 0, 0, 0\r\n"), std::string::npos) << out;
  EXPECT_EQ(gKorvexLastDoingCommandID.load(), 150);
  EXPECT_EQ(gKorvexLastFinshCommandID.load(), 77); // not posted

  // The task's line: an absolute value passes the poster but not the task.
  struct Case {
    int pause, lock;
    const char *line;
  };
  for (const Case c : {Case{0, 1, "\r\n B(106,9)=> 0, 0, 1, 0, 0, 0\r\n"},
                       Case{1, 0, "\r\n B(106,9)=> 1, 0, 0, 0, 0, 0\r\n"}}) {
    Event_Enter_Pause = c.pause;
    ActionLock = c.lock;
    testing::internal::CaptureStdout();
    FUN_Table_Post(106, 0, 0, 0);
    EXPECT_EQ(WaitReport(), RS232_ACK_OTHER);
    EXPECT_EQ(gKorvexLastFinshCommandID.load(), 106);
    // A second event behind it: once it ran, the first one's line is out.
    Event_Enter_Pause = 0;
    ActionLock = 0;
    const Dispatch d = RunOne(175); // language: not guarded, held in state 9
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.code, 175);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  EXPECT_EQ(LogSize(), 2u); // only the two events behind the refused ones ran
}

TEST_F(FunctionTableTaskTest, MenuArrowsOfSlaveAndHostClearTheFocusCounter) {
  struct Case {
    const char *what;
    bool menu, mask, guardClosed;
    int code;
    int expected;
  };
  const Case cases[] = {
      {"slave Left in the menu", true, false, false, 98, 0},
      {"slave Right in the menu", true, false, false, 99, 0},
      {"host Left in the menu", true, false, false, 147, 0},
      {"host Right in the menu", true, false, false, 148, 0},
      {"dropped by the repeat guard, still cleared", true, false, true, 99, 0},
      {"IR Left in the menu keeps it", true, false, false, 14, 5},
      {"slave Left in mask mode keeps it", false, true, false, 98, 5},
  };
  for (const Case &c : cases) {
    ResetInputs();
    ASSERT_TRUE(TaskIdle()) << c.what;
    hMainFrameWin = c.menu ? 1 : 0;
    MaskModeStart = c.mask ? 1 : 0;
    if (c.guardClosed) CloseGuard(154);
    FoucsSum = 5;
    FUN_Table_Post(c.code, 0, 0, 0);
    EXPECT_EQ(WaitReport(), c.guardClosed ? RS232_ACK_OTHER : RS232_ACK_DONE) << c.what;
    EXPECT_EQ(FoucsSum.load(), c.expected) << c.what;
  }
}

} // namespace
