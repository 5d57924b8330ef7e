// Video-server simulator: queue servers, the model and the event scheduler.
#include "sim/avserver_sim.h"

#include "control/avserver.h"
#include "core/osa.h"
#include "platform/cmem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <thread>

namespace avsim {
namespace {

using Clock = std::chrono::steady_clock;

// Command of the record that ends a queue-server thread (never a real request).
constexpr int32_t kStopCommand = 0x7FFF5A5A;
// Upper limit on the record size a request may claim. RecordPtr accepts 65536 and refuses 65537,
// which also bounds the copy HandleMain puts in the request log.
constexpr uint32_t kMaxRecord = 64 * 1024;

std::mutex gLock; // model, options, request log
std::condition_variable gReqCv;
Options gOpt;
Model gModel;
std::vector<Request> gReqs;
bool gLinkResetPending = false; // 201 sent, waiting for the application's 201

int gMain = -1, gSys = -1, gCap = -1;
uint8_t *gShm = nullptr;
std::atomic<bool> gRunning{false};
// Must be true before a stop record is sent: the server threads take kStopCommand as an end mark
// only while this is set, and otherwise handle it like an ordinary request.
std::atomic<bool> gStopping{false};
std::vector<std::thread> gThreads;

// ---- Outgoing messages with a due time ------------------------------------------

struct Outgoing {
  int qid;
  std::vector<uint8_t> bytes; // long type + body
  size_t bodySize;
};
// Event and Reply reach Emit with gLock held, so the order is gLock first, then gSchedLock. The
// scheduler thread takes only gSchedLock; taking gLock inside it could deadlock.
std::mutex gSchedLock;
std::condition_variable gSchedCv;
// Ordered by due time, then by sequence number, so that two messages due at the same instant leave
// in the order they were emitted.
std::multimap<std::pair<Clock::time_point, uint64_t>, Outgoing> gSched;
uint64_t gSeq = 0;

template <typename Msg> Outgoing MakeOut(int qid, const Msg &m, size_t bodySize) {
  // The whole message is copied, type included, while bodySize leaves the type out, because msgsnd
  // counts only the bytes after the leading long.
  Outgoing o{qid, std::vector<uint8_t>(sizeof m), bodySize};
  std::memcpy(o.bytes.data(), &m, sizeof m);
  return o;
}

void SendNow(const Outgoing &o) {
  if (o.qid < 0) return;
  // Without IPC_NOWAIT the call waits while the queue is full. Only an interrupted call is
  // repeated; after another error the message is dropped.
  while (msgsnd(o.qid, o.bytes.data(), o.bodySize, 0) != 0 && errno == EINTR) {
  }
}

// With no delay the message is sent on the caller's thread and passes anything still waiting in
// gSched. For example, a reply with delay 0 goes out ahead of a 115 event scheduled 300 ms earlier
// and not yet due.
void Emit(Outgoing o, int delayMs) {
  if (delayMs <= 0) {
    SendNow(o);
    return;
  }
  std::lock_guard<std::mutex> lk(gSchedLock);
  gSched.emplace(std::make_pair(Clock::now() + std::chrono::milliseconds(delayMs), gSeq++),
                 std::move(o));
  gSchedCv.notify_all();
}

void SchedulerThread() {
  std::unique_lock<std::mutex> lk(gSchedLock);
  while (!gStopping.load()) {
    if (gSched.empty()) {
      gSchedCv.wait(lk);
      continue;
    }
    auto due = gSched.begin()->first.first;
    if (Clock::now() < due) {
      // Emit notifies on every insertion, so a new entry due sooner than the present first one
      // cuts this wait short and the loop looks at the front again.
      gSchedCv.wait_until(lk, due);
      continue;
    }
    Outgoing o = std::move(gSched.begin()->second);
    gSched.erase(gSched.begin());
    // The entry has been moved out and erased, so the lock can be released for the send. msgsnd
    // may block, and Emit must be able to add entries meanwhile.
    lk.unlock();
    SendNow(o);
    lk.lock();
  }
  // Messages still waiting when the simulator stops are dropped, not sent early.
  gSched.clear();
}

// ---- Helpers (gLock held) ------------------------------------------------------------

AV_MSG EventMsg(long type, int32_t command, int32_t result, const std::vector<int32_t> &values) {
  AV_MSG m;
  std::memset(&m, 0, sizeof m);
  m.mtype = type;
  m.body.command = command;
  m.body.result = result;
  int32_t *words = &m.body.value1; // record bytes 16, 20, 24, ...
  // At most 18 values fit: Request::words shows the body as 21 words from record byte 4, and
  // value1 at byte 16 is word 3, which leaves words 3 to 20. Further values are ignored.
  for (size_t i = 0; i < values.size() && i < 18; ++i) words[i] = values[i];
  return m;
}

// Event of the server's own making: dropped while silent.
void Event(long type, int32_t command, int32_t result = 0, const std::vector<int32_t> &values = {},
           int extraDelayMs = 0) {
  if (gOpt.silent) return;
  // The two delays add up: with a reply delay of 50 ms and a start-up delay of 100 ms, the event
  // leaves after 150 ms.
  Emit(MakeOut(gMain, EventMsg(type, command, result, values), AV_MSG_BODY_SIZE),
       gOpt.replyDelayMs + extraDelayMs);
}

// The answer goes back on the main queue, the one the request came from, under the type the
// request itself named. Reply type 0 means that no answer is wanted.
void Reply(const AV_MSG &req, const AV_MSG &answer) {
  if (gOpt.silent || req.body.replyType == 0) return;
  AV_MSG a = answer;
  a.mtype = req.body.replyType;
  Emit(MakeOut(gMain, a, AV_MSG_BODY_SIZE), gOpt.replyDelayMs);
}

uint8_t *RecordPtr(uint32_t phys, uint32_t size) {
  if (phys == 0 || size == 0 || size > kMaxRecord) return nullptr;
  auto *first = static_cast<uint8_t *>(plat::CmemVirt(phys));
  // The first and the last byte are both translated, and the record is accepted only if they lie
  // equally far apart in virtual memory. A 28-byte record must therefore end exactly 27 bytes
  // after its start; a range that leaves the mapping gives null.
  auto *last = static_cast<uint8_t *>(plat::CmemVirt(phys + size - 1));
  if (!first || !last || last != first + (size - 1)) return nullptr;
  return first;
}

int32_t Rd32(const uint8_t *p, size_t off) {
  int32_t v;
  // Copied rather than read through a cast pointer, because an offset in a record need not be
  // aligned for the type. The bytes are taken in host order, as in the other helpers here.
  std::memcpy(&v, p + off, 4);
  return v;
}
void Wr32(uint8_t *p, size_t off, int32_t v) {
  std::memcpy(p + off, &v, 4);
}
uint16_t Rd16(const uint8_t *p, size_t off) {
  uint16_t v;
  std::memcpy(&v, p + off, 2);
  return v;
}
void Wr16(uint8_t *p, size_t off, uint16_t v) {
  std::memcpy(p + off, &v, 2);
}
double Dbl(const uint8_t (&f)[8]) {
  double d;
  std::memcpy(&d, f, sizeof d);
  return d;
}

// Requests whose value 1 / value 2 are a CMEM record's physical address and size.
bool CarriesRecord(long type, int32_t cmd) {
  // The command number alone does not decide, since numbers are reused between types. Value 1 of
  // request 112, for instance, is a logo source and must not be looked up as an address.
  if (type == AV_TYPE_SYS_ONEWAY) return cmd == 111;
  if (type != AV_TYPE_REQUEST) return false;
  switch (cmd) {
  case 101:
  case 102:
  case 105:
  case 106:
  case 107:
  case 108:
  case 110:
  case 124:
  case 152:
  case 153:
  case 185:
    return true;
  default:
    return false;
  }
}

void MaybeStartupEvents() {
  // Both the handshake and the chain start are needed, in either order; whichever comes second
  // triggers the events. The sent flags let this happen once per Start. They are set even if Event
  // drops the message while silent, so ending the silence later does not send it.
  if (!gModel.handshake200 || !gModel.chain || gModel.sent201 || gModel.sent172) return;
  if (!gOpt.noLinkReset) {
    gModel.sent201 = true;
    gLinkResetPending = true;
    Event(AV_TYPE_EVENT, 201, 0, {}, gOpt.startupEventDelayMs);
  } else if (!gOpt.noReady) {
    // Reached only without the link reset. Otherwise HandleMain sends 172 once the application has
    // returned its 201.
    gModel.sent172 = true;
    Event(AV_TYPE_EVENT, 172, 0, {}, gOpt.startupEventDelayMs);
  }
}

// Image-mode record kept for requests 152/153.
uint8_t gModeRecord[28] = {};
uint16_t gBrightness = 0;

// A still logo raises 155 and stays showing until request 112 or 170 arrives with value 0. A video
// raises its start events and schedules 115: with no reply delay and videoLogoMs at 300, kind 0
// gives 129 and 130 at once and 115 after 300 ms, and kind 1 gives 202 and then 115.
void LogoStart(int kind, bool still, int32_t source) {
  const int32_t startAck = kind == 0 ? 130 : 202;
  gModel.logoKind = kind;
  gModel.logoStill = still;
  gModel.logoSource = source;
  gModel.logoShowing = true;
  if (still) {
    Event(AV_TYPE_EVENT, 155);
    return;
  }
  if (kind == 0) Event(AV_TYPE_EVENT, 129);
  Event(AV_TYPE_EVENT, startAck);
  // The video (or, when the file is missing, nothing) ends after a while.
  Event(AV_TYPE_EVENT, 115, 0, {}, gOpt.videoLogoMs);
  // A video is counted as soon as its events are queued, so the count can rise before 115 has gone
  // out.
  gModel.logosShown++;
  gModel.logoShowing = false;
}

// ---- Request handlers (gLock held) ----------------------------------------------------------

void HandleMain(const AV_MSG &req, Request &log) {
  const int32_t cmd = req.body.command;
  const uint32_t phys = static_cast<uint32_t>(req.body.value1);
  const uint32_t size = static_cast<uint32_t>(req.body.value2);
  uint8_t *rec = CarriesRecord(req.mtype, cmd) ? RecordPtr(phys, size) : nullptr;
  if (rec) {
    // Copied before the command is handled, because some handlers write results into the same
    // memory. The log thus keeps what the application passed in.
    log.record.assign(rec, rec + size);
    log.recordOk = true;
  }
  // The answer starts as a copy of the request with result 0, so fields a case does not touch
  // return unchanged.
  AV_MSG ans = req;
  ans.body.result = 0;

  if (req.mtype == AV_TYPE_LINK_ONEWAY) {
    // Only the first 201 after our own event counts. Clearing the flag makes a repeated one do
    // nothing.
    if (cmd == 201 && gLinkResetPending) {
      gLinkResetPending = false;
      gModel.acked201 = true;
      if (!gOpt.noReady && !gModel.sent172) {
        gModel.sent172 = true;
        Event(AV_TYPE_EVENT, 172, 0, {}, gOpt.startupEventDelayMs);
      }
    }
    return;
  }

  if (req.mtype == AV_TYPE_SYS_ONEWAY) {
    switch (cmd) {
    case 200:
      gModel.handshake200 = true;
      // Replying first puts the answer ahead of the start-up events, which carry the extra
      // start-up delay.
      Reply(req, ans);
      MaybeStartupEvents();
      break;
    case 111:
      // The word at offset 48 takes up bytes 48 to 51, hence the minimum of 52.
      if (rec && size >= 52) gModel.outputResolution = Rd32(rec, 48);
      break;
    case 112:
      LogoStart(0, false, 0);
      break;
    case 170:
      LogoStart(1, false, 0);
      break;
    case 113:
      gModel.aviPlaying = true;
      Event(AV_TYPE_EVENT, 113);
      break;
    case 114:
      gModel.aviPlaying = false;
      break;
    case 115:
      gModel.aviPlaying = false;
      Event(AV_TYPE_EVENT, 115);
      break;
    case 177:
      Event(AV_TYPE_EVENT, 177);
      Event(AV_TYPE_EVENT, 179, 0, {}, 200);
      break;
    default:
      break;
    }
    return;
  }

  if (req.mtype != AV_TYPE_REQUEST) return;
  switch (cmd) {
  case 5: // status record
    ans.body.value1 = 1;
    break;
  case 75:
    gModel.freeze = req.body.value1;
    break;
  case 100:
    gModel.state100[0] = req.body.value1;
    gModel.state100[1] = req.body.value2;
    break;
  case 107: // nothing at any position: no files on the simulated media
    // The result is written into the application's own record, not into the reply, so it must be
    // in place before Reply is called below.
    if (rec && size >= 32) Wr32(rec, 28, -1);
    break;
  case 101: // no page holds the file
    ans.body.result = 0;
    break;
  case 110: // no file information
    ans.body.result = 1;
    break;
  case 109: // count files
  case 175:
    ans.body.value1 = 0;
    ans.body.result = 1;
    break;
  case 112: // still logos (reply type 0)
  case 170:
    if (req.body.value1 != 0) {
      LogoStart(cmd == 112 ? 0 : 1, true, req.body.value1);
    } else {
      // Counted only if a logo was showing, so that a second request with value 0 does not add to
      // the total.
      if (gModel.logoShowing) gModel.logosShown++;
      gModel.logoShowing = false;
    }
    break;
  case 123: // file list rebuilt
    ans.body.result = 1;
    break;
  case 124: // exposure: the requested brightness becomes the result
    if (rec && size >= 18) {
      gBrightness = Rd16(rec, 2);
      // Written before the reply, so that the value is there when the application wakes up and
      // reads its record.
      Wr16(rec, 4, gBrightness);
    }
    // The reply is sent here so that it precedes the event. Returning then skips the common Reply
    // at the end, which would answer a second time.
    Reply(req, ans);
    Event(AV_TYPE_BRIGHT, 124);
    return;
  case 125: // settled (record byte 16) at the last requested brightness (byte 20)
    Reply(req, ans);
    Event(AV_TYPE_BRIGHT, 125, 0, {1, gBrightness});
    return;
  case 126: // white balance settled (record byte 16)
    Reply(req, ans);
    Event(AV_TYPE_BRIGHT, 126, 0, {1});
    return;
  case 152:
    // Returns the 28 bytes last stored by request 153, or zeros if there were none since Start. A
    // shorter record is left untouched but still answered with result 0.
    if (rec && size >= sizeof gModeRecord) std::memcpy(rec, gModeRecord, sizeof gModeRecord);
    break;
  case 153:
    if (rec && size >= sizeof gModeRecord) std::memcpy(gModeRecord, rec, sizeof gModeRecord);
    break;
  case 164: // ready to record
    ans.body.result = 0;
    break;
  case 183:
    Reply(req, ans);
    // Detection done (state 1 at record byte 16), no defective pixels found
    // (count and table number 0 at byte 20).
    if (req.body.value1 == 0 || req.body.value1 == 3) Event(AV_TYPE_BRIGHT, 183, 0, {1, 0});
    return;
  case 185:
    if (rec) gModel.badPixelTables++;
    break;
  default:
    break;
  }
  Reply(req, ans);
}

// These requests get no answer; they only change the model.
void HandleSys(const AV_SYS_MSG &req) {
  switch (req.body.command) {
  case 294:
    gModel.sys294 = req.body.value;
    break;
  case 296:
  case 310:
    gModel.sysResets++;
    break;
  default:
    break;
  }
}

void HandleCapture(const AV_CAPTURE_MSG &req) {
  const int32_t cmd = req.body.command;
  const int32_t arg = req.body.argument;
  switch (cmd) {
  case AV_CAP_ACTION:
    gModel.captureAction = arg;
    break;
  case AV_CAP_TIME:
    gModel.captureTimeMs = Dbl(req.body.time);
    break;
  case AV_CAP_INTERVAL:
    gModel.captureIntervalMs = Dbl(req.body.interval);
    break;
  case AV_CAP_START:
    // Argument 1 starts a recording, and another argument counts as one picture. Both are
    // confirmed by event 132 on the main queue, not on the capture queue.
    if (arg == 1)
      gModel.recording = true;
    else
      gModel.picturesTaken++;
    Event(AV_TYPE_EVENT, 132);
    break;
  case AV_CAP_STOP:
    // A stop without a running recording raises no event.
    if (arg == 1 && gModel.recording) {
      gModel.recording = false;
      Event(AV_TYPE_EVENT, 132);
    }
    break;
  case AV_CAP_QUERY:
    // Reply serves only the main queue and its record layout, so the silent option and reply type
    // 0 are checked again here. The request is echoed on the capture queue.
    if (!gOpt.silent && req.body.replyType != 0) {
      AV_CAPTURE_MSG a = req;
      a.mtype = req.body.replyType;
      Emit(MakeOut(gCap, a, sizeof a.body), gOpt.replyDelayMs);
    }
    break;
  default:
    break;
  }
}

// ---- Queue server threads ----------------------------------------------------------------------

template <typename Msg> bool Receive(int qid, Msg *m, long type) {
  for (;;) {
    // Only messages of the given type are taken. This lets several threads share one queue and
    // leaves messages meant for the application where they are. An error other than EINTR, such as
    // a removed queue, ends the calling thread.
    if (msgrcv(qid, m, sizeof m->body, type, 0) >= 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

// Called with gLock held and after the handler has run, so whoever finds a request through
// WaitRequest also sees its effect on the model.
void Log(Request &&r) {
  gReqs.push_back(std::move(r));
  gReqCv.notify_all();
}

// Three of these threads serve the main queue, one per message type. gLock lets one request be
// handled at a time, but requests of different types may be handled in another order than they
// were sent.
void MainThread(long type) {
  for (;;) {
    AV_MSG m;
    std::memset(&m, 0, sizeof m);
    if (!Receive(gMain, &m, type)) break;
    if (m.body.command == kStopCommand && gStopping.load()) break;
    std::lock_guard<std::mutex> lk(gLock);
    Request r{};
    r.queue = Queue::Main;
    r.type = m.mtype;
    r.command = m.body.command;
    r.replyType = m.body.replyType;
    // Request::words holds 84 bytes, so no message body may be larger than that; the same goes for
    // the other two queues.
    std::memcpy(r.words, &m.body, sizeof m.body);
    if (gOpt.verbose)
      std::printf("[avserver-sim] type %ld request %d (%d, %d) reply %d\n", m.mtype, m.body.command,
                  m.body.value1, m.body.value2, m.body.replyType);
    HandleMain(m, r);
    Log(std::move(r));
  }
}

void SysThread() {
  for (;;) {
    AV_SYS_MSG m;
    std::memset(&m, 0, sizeof m);
    if (!Receive(gSys, &m, AV_TYPE_REQUEST)) break;
    if (m.body.command == kStopCommand && gStopping.load()) break;
    std::lock_guard<std::mutex> lk(gLock);
    Request r{};
    r.queue = Queue::System;
    r.type = m.mtype;
    r.command = m.body.command;
    std::memcpy(r.words, &m.body, sizeof m.body);
    HandleSys(m);
    Log(std::move(r));
  }
}

void CaptureThread() {
  for (;;) {
    AV_CAPTURE_MSG m;
    std::memset(&m, 0, sizeof m);
    if (!Receive(gCap, &m, AV_TYPE_REQUEST)) break;
    if (m.body.command == kStopCommand && gStopping.load()) break;
    std::lock_guard<std::mutex> lk(gLock);
    Request r{};
    r.queue = Queue::Capture;
    r.type = m.mtype;
    r.command = m.body.command;
    r.replyType = m.body.replyType;
    std::memcpy(r.words, &m.body, sizeof m.body);
    HandleCapture(m);
    Log(std::move(r));
  }
}

// Ends one thread, the one that receives this type on this queue, so Stop needs one call per
// server thread. The command is set through the queue's own record layout because its position may
// differ.
void SendStop(int qid, long type, size_t bodySize) {
  if (qid < 0) return;
  AV_MSG m;
  std::memset(&m, 0, sizeof m);
  m.mtype = type;
  if (qid == gMain) {
    m.body.command = kStopCommand;
  } else if (qid == gSys) {
    auto *sys = reinterpret_cast<AV_SYS_MSG *>(&m);
    sys->body.command = kStopCommand;
  } else {
    auto *cap = reinterpret_cast<AV_CAPTURE_MSG *>(&m);
    cap->body.command = kStopCommand;
  }
  msgsnd(qid, &m, bodySize, 0);
}

} // namespace

// ---- Control helpers used by avserver_ctl.cpp -----------------------------------------------
void StartControlChannel(const std::string &path);
void StopControlChannel();

int Start(const Options &options) {
  // A second Start while running reports success but ignores the new options; SetOptions is the
  // way to change them.
  if (gRunning.load()) return 0;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gOpt = options;
    gModel = Model{};
    gModel.chain = options.chainStarted;
    gReqs.clear();
    gLinkResetPending = false;
    std::memset(gModeRecord, 0, sizeof gModeRecord);
  }
  gMain = Ipc_MsgQueue(AV_MSG_KEY);
  gSys = Ipc_MsgQueue(AV_SYS_MSG_KEY);
  gCap = Ipc_MsgQueue(AV_ALARM_MSG_KEY);
  if (gMain < 0 || gSys < 0 || gCap < 0) {
    std::printf("[avserver-sim] cannot open the video-server queues\n");
    return -1;
  }
  void *shm = Ipc_SharedMemory(AV_SHM_KEY, AV_SHM_SIZE, ShmOpen::OpenExistingOnFail);
  // shmat reports failure as -1, not null. The simulator then runs on without shared memory, and
  // State leaves those fields at their defaults.
  gShm = shm == reinterpret_cast<void *>(-1) ? nullptr : static_cast<uint8_t *>(shm);
  if (plat::CmemOpen() != 0)
    std::printf("[avserver-sim] contiguous-memory pool not available: records are not read\n");
  // Cleared before the threads are created, since the scheduler would otherwise leave its loop at
  // once.
  gStopping = false;
  gRunning = true;
  gThreads.emplace_back(SchedulerThread);
  gThreads.emplace_back(MainThread, AV_TYPE_REQUEST);
  gThreads.emplace_back(MainThread, AV_TYPE_SYS_ONEWAY);
  gThreads.emplace_back(MainThread, AV_TYPE_LINK_ONEWAY);
  gThreads.emplace_back(SysThread);
  gThreads.emplace_back(CaptureThread);
  if (options.controlSocket != "-")
    StartControlChannel(options.controlSocket.empty() ? DefaultSocketPath()
                                                      : options.controlSocket);
  {
    std::lock_guard<std::mutex> lk(gLock);
    // The handshake flag was reset above, so this sends something only if a server thread has
    // meanwhile handled a request 200. The sent flags then prevent a second round.
    MaybeStartupEvents();
  }
  std::fflush(stdout);
  return 0;
}

void Stop() {
  if (!gRunning.load()) return;
  StopControlChannel();
  // Has to come before the stop records. A thread that received one earlier would treat it as an
  // unknown request and go on waiting, and the join below would never return.
  gStopping = true;
  SendStop(gMain, AV_TYPE_REQUEST, AV_MSG_BODY_SIZE);
  SendStop(gMain, AV_TYPE_SYS_ONEWAY, AV_MSG_BODY_SIZE);
  SendStop(gMain, AV_TYPE_LINK_ONEWAY, AV_MSG_BODY_SIZE);
  SendStop(gSys, AV_TYPE_REQUEST, sizeof(AV_SysBody));
  SendStop(gCap, AV_TYPE_REQUEST, sizeof(AV_CaptureBody));
  {
    // With the lock held, the notification cannot fall between the scheduler's test of gStopping
    // and its wait, where it would be lost.
    std::lock_guard<std::mutex> lk(gSchedLock);
    gSchedCv.notify_all();
  }
  for (auto &t : gThreads) t.join();
  gThreads.clear();
  if (gShm) {
    // Only detaches: neither the segment nor the three queues are removed.
    shmdt(gShm);
    gShm = nullptr;
  }
  gRunning = false;
}

bool Running() {
  return gRunning.load();
}

std::vector<Request> Requests() {
  std::lock_guard<std::mutex> lk(gLock);
  return gReqs;
}

void ClearRequests() {
  std::lock_guard<std::mutex> lk(gLock);
  gReqs.clear();
}

bool WaitRequest(Queue queue, int32_t command, int timeoutMs, Request *out) {
  std::unique_lock<std::mutex> lk(gLock);
  auto found = [&]() -> const Request * {
    for (const auto &r : gReqs)
      if (r.queue == queue && r.command == command) return &r;
    return nullptr;
  };
  const Request *r = nullptr;
  // The log is searched before the first wait and from its oldest entry, so a matching request
  // that came earlier is returned at once. Call ClearRequests before the action whose request is
  // to be awaited.
  gReqCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return (r = found()); });
  if (!r) return false;
  // The pointer leads into gReqs, which may move when the next request is logged, so the copy is
  // made while the lock is still held.
  if (out) *out = *r;
  return true;
}

Model State() {
  std::lock_guard<std::mutex> lk(gLock);
  Model m = gModel;
  // These fields are read from shared memory at each call; gModel itself never holds them.
  if (gShm) {
    m.zoomIndicator = gShm[AV_SHM_ZOOM_INDICATOR];
    std::memcpy(&m.ip, gShm + AV_SHM_IP, 4);
    std::memcpy(&m.mask, gShm + AV_SHM_MASK, 4);
    std::memcpy(&m.gateway, gShm + AV_SHM_GATEWAY, 4);
    std::memcpy(&m.dhcpOn, gShm + AV_SHM_DHCP, 4);
  }
  return m;
}

int SendEvent(long type, int32_t command, int32_t result, const std::vector<int32_t> &values) {
  if (!gRunning.load()) return -1;
  std::lock_guard<std::mutex> lk(gLock);
  Emit(MakeOut(gMain, EventMsg(type, command, result, values), AV_MSG_BODY_SIZE),
       gOpt.replyDelayMs);
  return 0;
}

void StartChain() {
  std::lock_guard<std::mutex> lk(gLock);
  // Repeating the call does no harm. If request 200 has not arrived yet, its handler sends the
  // events later.
  gModel.chain = true;
  MaybeStartupEvents();
}

void SetOptions(const Options &options) {
  std::lock_guard<std::mutex> lk(gLock);
  // The other options keep the values given to Start. Messages already scheduled keep their due
  // time, so a new delay applies only to later ones.
  gOpt.replyDelayMs = options.replyDelayMs;
  gOpt.silent = options.silent;
  gOpt.noReady = options.noReady;
  gOpt.noLinkReset = options.noLinkReset;
  gOpt.videoLogoMs = options.videoLogoMs;
  gOpt.verbose = options.verbose;
}

Options CurrentOptions() {
  std::lock_guard<std::mutex> lk(gLock);
  return gOpt;
}

} // namespace avsim
