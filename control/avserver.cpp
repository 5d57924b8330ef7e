// Requests to the video server over its System V queues, and the writes into
// its shared memory.
#include "control/avserver.h"

#include "core/KorvexMain.h"
#include "core/osa.h"
#include "platform/cmem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/ipc.h>
#include <sys/msg.h>

namespace {

// One request in flight at a time on the main queue. Every type-1 request is
// answered with the same reply type (11), so two threads waiting at once
// could take each other's reply; holding this lock from the send until the
// reply has been taken gives each caller its own answer.
std::mutex gMainQueueRequestLock;

// Capture-queue requests that wait for an answer (15) are serialised the same way.
std::mutex gCaptureQueueRequestLock;

// bodySize leaves out the leading mtype, as msgsnd requires. With flags 0 the call sleeps while
// the queue is full; a signal that interrupts the sleep only causes another try, and any other
// error gives -1.
int SendRaw(int qid, const void *msg, size_t bodySize) {
  if (qid < 0) return -1;
  for (;;) {
    if (msgsnd(qid, msg, bodySize, 0) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// Blocks until a message of `type` arrives; -1 when the queue cannot be read.
ssize_t RecvRaw(int qid, void *msg, size_t bodySize, long type) {
  if (qid < 0) return -1;
  for (;;) {
    // A positive type takes the oldest message of that type and leaves the others queued. A body
    // larger than bodySize makes msgrcv fail instead of being cut, because MSG_NOERROR is not
    // given.
    ssize_t n = msgrcv(qid, msg, bodySize, type, 0);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

} // namespace

// recordByte counts from the start of the record, where the body begins at byte 4: 4 reads body
// bytes 0 to 3, and 84 reads bytes 80 to 83. An offset that is unaligned or out of range gives 0,
// which a caller cannot tell from a stored 0.
int32_t AV_Word(const AV_MSG &msg, int recordByte) {
  if (recordByte < 4 || recordByte > 84 || (recordByte & 3) != 0) return 0;
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t *>(&msg.body) + (recordByte - 4), sizeof v);
  return v;
}

// Uses the same numbering as AV_Word; a bad offset leaves the message unchanged without any
// notice.
void AV_SetWord(AV_MSG &msg, int recordByte, int32_t value) {
  if (recordByte < 4 || recordByte > 84 || (recordByte & 3) != 0) return;
  std::memcpy(reinterpret_cast<uint8_t *>(&msg.body) + (recordByte - 4), &value, sizeof value);
}

// The field is a plain byte array that need not be aligned for a double, so the value is copied
// out bytewise rather than read through a cast pointer.
double AV_CaptureDouble(const uint8_t (&field)[8]) {
  double d;
  std::memcpy(&d, field, sizeof d);
  return d;
}

void AV_SetCaptureDouble(uint8_t (&field)[8], double value) {
  std::memcpy(field, &value, sizeof value);
}

void AV_MsgInit(AV_MSG *msg, int command, int32_t value1, int32_t value2) {
  // Clearing the whole message first keeps leftover stack bytes out of the body words that are not
  // set below.
  std::memset(msg, 0, sizeof *msg);
  msg->mtype = AV_TYPE_REQUEST;
  msg->body.command = command;
  // Asks for an answer by default, so a one-way sender must set replyType back to 0 afterwards, as
  // AV_SendOneWay does.
  msg->body.replyType = static_cast<int32_t>(AV_TYPE_REPLY);
  msg->body.value1 = value1;
  msg->body.value2 = value2;
}

// Replaces *msg with the reply only after a successful receive; on -1 the caller still holds its
// own request. The wait has no time limit, and other requesters that need a reply wait on the lock
// meanwhile.
int AV_Transact(AV_MSG *msg) {
  const long replyType = msg->body.replyType;
  // A request without a reply cannot take anyone's answer, so it is sent without the lock.
  if (replyType == 0) return SendRaw(Msgqid, msg, AV_MSG_BODY_SIZE);
  std::lock_guard<std::mutex> hold(gMainQueueRequestLock);
  if (SendRaw(Msgqid, msg, AV_MSG_BODY_SIZE) != 0) return -1;
  AV_MSG reply{};
  if (RecvRaw(Msgqid, &reply, AV_MSG_BODY_SIZE, replyType) < 0) return -1;
  *msg = reply;
  return 0;
}

int AV_Request(int command, int32_t value1, int32_t value2, AV_MSG *reply) {
  AV_MSG msg;
  AV_MsgInit(&msg, command, value1, value2);
  int ret = AV_Transact(&msg);
  // Without a reply pointer the call still waits for the answer and then drops it.
  if (ret == 0 && reply) *reply = msg;
  return ret;
}

int AV_RequestRecord(int command, const void *cmemRecord, uint32_t size, AV_MSG *reply) {
  // A null record and a record outside contiguous memory both end up as address 0 and are refused
  // before anything is sent.
  uint32_t phys = cmemRecord ? plat::CmemPhys(cmemRecord) : 0;
  if (phys == 0) {
    std::printf("[%s:%d] --ERROR-- request %d: record is not in contiguous memory\n", "avserver",
                __LINE__, command);
    return -1;
  }
  // The casts only carry the 32 address bits through a signed field: 0x80001000 travels as a
  // negative number with the same bits.
  return AV_Request(command, static_cast<int32_t>(phys), static_cast<int32_t>(size), reply);
}

int AV_SendOneWay(long type, int command, int32_t value1, int32_t value2) {
  AV_MSG msg;
  AV_MsgInit(&msg, command, value1, value2);
  msg.mtype = type;
  msg.body.replyType = 0;
  // A return of 0 means the message was queued, not that the server has acted on it.
  return SendRaw(Msgqid, &msg, AV_MSG_BODY_SIZE);
}

// ---- Named requests ------------------------------------------------------------

int AV_SystemSync200() {
  AV_MSG msg;
  AV_MsgInit(&msg, 200);
  msg.mtype = AV_TYPE_SYS_ONEWAY;
  // Waits on a reply type of its own instead of the default one; since it is not 0, AV_Transact
  // still takes the main-queue lock.
  msg.body.replyType = static_cast<int32_t>(AV_TYPE_SYS_REPLY);
  // The semaphore is taken before the lock inside AV_Transact; keep that order. If it does not
  // exist or cannot be locked, the request is sent anyway, and `locked` makes sure that only a
  // semaphore taken here is released.
  const bool locked = SysReqSemId >= 0 && Sem_Lock(SysReqSemId) == 0;
  int ret = AV_Transact(&msg);
  if (locked) Sem_Unlock(SysReqSemId);
  return ret;
}

int AV_LinkResetDone201() {
  return AV_SendOneWay(AV_TYPE_LINK_ONEWAY, 201);
}

int AV_Request100(int32_t p1, int32_t p2) {
  return AV_Request(100, p1, p2);
}

int AV_SendGridChoice111() {
  uint32_t phys = gGridChoice ? plat::CmemPhys(gGridChoice) : 0;
  if (phys == 0) return -1;
  // Only the record's address is sent and no reply is awaited, so the return does not show that
  // the server has finished with gGridChoice.
  return AV_SendOneWay(AV_TYPE_SYS_ONEWAY, 111, static_cast<int32_t>(phys),
                       static_cast<int32_t>(kGridRecordSize));
}

namespace {
// `still` selects both the message type and the value: (170, true, 2) sends a request-type message
// with value 2, while (170, false, 2) sends a system one-way message with value 0.
int LogoRequest(int command, bool still, int32_t source) {
  if (still) return AV_SendOneWay(AV_TYPE_REQUEST, command, source);
  return AV_SendOneWay(AV_TYPE_SYS_ONEWAY, command, 0);
}
} // namespace

int AV_PowerOnLogo112(bool still, int32_t source) {
  return LogoRequest(112, still, source);
}
int AV_PowerOffLogo170(bool still, int32_t source) {
  return LogoRequest(170, still, source);
}

int AV_Playback(int command) {
  return AV_SendOneWay(AV_TYPE_SYS_ONEWAY, command);
}

int AV_CancelThumbnail167() {
  return AV_Request(167);
}

int AV_SendBadPixelTable185() {
  return AV_RequestRecord(185, BadPixel_Position, static_cast<uint32_t>(kBadPixelSize));
}

int AV_DefectPixel183(int32_t mode, int32_t value) {
  return AV_Request(183, mode, value);
}

int SetPreviewFreeze(int32_t value) {
  AV_MSG msg;
  AV_MsgInit(&msg, 75, value);
  // This is the lock AV_Transact uses, because both wait for AV_TYPE_REPLY. It is not recursive,
  // so calling AV_Transact or AV_Request while holding it would deadlock.
  std::lock_guard<std::mutex> hold(gMainQueueRequestLock);
  int ret = SendRaw(Msgqid, &msg, AV_MSG_BODY_SIZE);
  if (ret != 0) {
    std::printf("[%s:%d] --ERROR-- %s:msgsnd ret: %d \n", "avserver", __LINE__, __func__, ret);
    return -1;
  }
  AV_MSG reply{};
  ssize_t n = RecvRaw(Msgqid, &reply, AV_MSG_BODY_SIZE, AV_TYPE_REPLY);
  if (n < 0) {
    std::printf("[%s:%d] --ERROR-- %s:msgrcv ret:%d \n", "avserver", __LINE__, __func__,
                static_cast<int>(n));
    return -1;
  }
  return 0;
}

// ---- System queue --------------------------------------------------------------------

int AV_SysRequest(int command, int32_t value) {
  AV_SYS_MSG msg;
  std::memset(&msg, 0, sizeof msg);
  msg.mtype = AV_TYPE_REQUEST;
  msg.body.command = command;
  msg.body.value = value;
  return SendRaw(SysMsgqid, &msg, sizeof msg.body);
}

int AV_SysRequest294(int32_t value) {
  return AV_SysRequest(294, value);
}

int AV_SysReset296() {
  return AV_SysRequest(296, 0);
}

int setAVServer_Save_Reset() {
  std::printf("[%s:%d]%s Ready\n", "avserver", __LINE__, __func__);
  // The result covers only the queuing of command 310; it does not show that the server has
  // carried it out.
  int ret = AV_SysRequest(310, 0);
  std::printf("[%s:%d]%s Send(%d)\n", "avserver", __LINE__, __func__, ret);
  return ret;
}

// ---- Capture queue ---------------------------------------------------------------------

namespace {
void CaptureInit(AV_CAPTURE_MSG *msg, int command, int32_t argument, double intervalMs,
                 double timeMs) {
  std::memset(msg, 0, sizeof *msg);
  msg->mtype = AV_TYPE_REQUEST;
  msg->body.replyType = static_cast<int32_t>(AV_TYPE_REPLY);
  msg->body.command = command;
  msg->body.argument = argument;
  AV_SetCaptureDouble(msg->body.interval, intervalMs);
  AV_SetCaptureDouble(msg->body.time, timeMs);
}
} // namespace

int AV_CaptureRequest(int command, int32_t argument, double intervalMs, double timeMs) {
  AV_CAPTURE_MSG msg;
  CaptureInit(&msg, command, argument, intervalMs, timeMs);
  // Returns as soon as the request is queued; AV_CaptureQuery15 is the call that waits for an
  // answer on this queue.
  return SendRaw(Alarmqid, &msg, sizeof msg.body);
}

int AV_CaptureQuery15(AV_CAPTURE_MSG *reply) {
  AV_CAPTURE_MSG msg;
  CaptureInit(&msg, AV_CAP_QUERY, 0, 0.0, 0.0);
  // Must match the type received below, so it replaces the default that CaptureInit stored.
  msg.body.replyType = static_cast<int32_t>(AV_TYPE_CAPTURE_REPLY);
  // A separate lock from the main queue's, so a pending capture query does not hold up main-queue
  // requests.
  std::lock_guard<std::mutex> hold(gCaptureQueueRequestLock);
  if (SendRaw(Alarmqid, &msg, sizeof msg.body) != 0) return -1;
  AV_CAPTURE_MSG answer{};
  if (RecvRaw(Alarmqid, &answer, sizeof answer.body, AV_TYPE_CAPTURE_REPLY) < 0) return -1;
  if (reply) *reply = answer;
  return 0;
}

// ---- Shared memory ---------------------------------------------------------------------

namespace {
void ShmWord(size_t offset, uint32_t value) {
  uint8_t *shm = avServerShareMem;
  // Before the shared memory is attached the write is dropped, and the caller is not told.
  if (!shm) return;
  std::memcpy(shm + offset, &value, sizeof value);
}

uint32_t Octets(const uint8_t o[4]) {
  // The first octet goes into the lowest byte: {1, 2, 3, 4} gives 0x04030201, which a
  // little-endian machine stores in the order 1, 2, 3, 4. Widening before the shift keeps a last
  // octet of 128 or more out of the sign bit.
  return uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16 | uint32_t(o[3]) << 24;
}
} // namespace

void AV_ShmSetZoomIndicator(int value) {
  uint8_t *shm = avServerShareMem;
  if (!shm) return;
  // Limits the value to 0..32 before it is narrowed to a byte: 40 is stored as 32 and -5 as 0,
  // whereas an unlimited 256 would wrap to 0.
  if (value < 0) value = 0;
  if (value > 32) value = 32;
  shm[AV_SHM_ZOOM_INDICATOR] = static_cast<uint8_t>(value);
}

void AV_ShmSetNetwork(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                      int dhcpOn) {
  ShmWord(AV_SHM_IP, Octets(ip));
  ShmWord(AV_SHM_MASK, Octets(mask));
  ShmWord(AV_SHM_GATEWAY, Octets(gateway));
  ShmWord(AV_SHM_DHCP, static_cast<uint32_t>(dhcpOn));
}

// Rewrites only the DHCP word; the address, mask and gateway from AV_ShmSetNetwork stay as they
// were.
void AV_ShmSetDhcp(int dhcpOn) {
  ShmWord(AV_SHM_DHCP, static_cast<uint32_t>(dhcpOn));
}
