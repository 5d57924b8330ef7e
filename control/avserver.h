// Link to the video server (av_server.out): the three System V queues, their
// record layouts, the request calls and the writes into the server's shared
// memory.
//
// Main queue Msgqid (key 74565): type-1 requests that block for their reply
// type, one-way sends (types 13 and 25), events of type 14 and 16 (read by the
// host message threads, control/hostmsg.h). System queue SysMsgqid (key 14073):
// one-way 20-byte bodies. Capture queue Alarmqid (key 1412201190): 44-byte
// bodies. Larger records travel in contiguous memory by physical address.
//
// The record layouts are shared with the video-server simulator (sim/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---- Keys and message types ---------------------------------------------------

constexpr int AV_MSG_KEY = 74565;            // main queue
constexpr int AV_SYS_MSG_KEY = 14073;        // system queue
constexpr int AV_ALARM_MSG_KEY = 1412201190; // capture queue
constexpr int AV_SHM_KEY = 12930021;         // video-server shared memory
constexpr size_t AV_SHM_SIZE = 110592;

constexpr long AV_TYPE_REQUEST = 1;        // request (reply type in the record)
constexpr long AV_TYPE_REPLY = 11;         // reply to type-1 requests
constexpr long AV_TYPE_SYS_ONEWAY = 13;    // one-way, system side
constexpr long AV_TYPE_EVENT = 14;         // events for vRecMsg_pThread
constexpr long AV_TYPE_BRIGHT = 16;        // events for vRecMsg_pThreadBright
constexpr long AV_TYPE_CAPTURE_REPLY = 20; // reply to capture-queue request 15
constexpr long AV_TYPE_SYS_REPLY = 24;     // reply to request 200
constexpr long AV_TYPE_LINK_ONEWAY = 25;   // one-way, output link

// ---- Main-queue record ---------------------------------------------------------
//
// On the wire: 32-bit message type, then an 84-byte body. Byte offsets below
// are those of the 88-byte record (type at 0), as the protocol names them.

struct AV_MsgBody {
  int32_t command;    // record byte 4
  int32_t replyType;  // record byte 8: 11 for requests, 24 for 200, 0 none
  int32_t result;     // record byte 12 (written by the server)
  int32_t value1;     // record byte 16: value 1, or physical address of a record
  int32_t value2;     // record byte 20: value 2, or that record's size
  int32_t values[16]; // record bytes 24..87
};
static_assert(std::is_standard_layout_v<AV_MsgBody>);
static_assert(offsetof(AV_MsgBody, command) == 4 - 4);
static_assert(offsetof(AV_MsgBody, replyType) == 8 - 4);
static_assert(offsetof(AV_MsgBody, result) == 12 - 4);
static_assert(offsetof(AV_MsgBody, value1) == 16 - 4);
static_assert(offsetof(AV_MsgBody, value2) == 20 - 4);
static_assert(offsetof(AV_MsgBody, values) == 24 - 4);
static_assert(sizeof(AV_MsgBody) == 84);

// System V message: "long" type then the body (88 bytes on the camera).
struct AV_MSG {
  long mtype;
  AV_MsgBody body;
};
static_assert(offsetof(AV_MSG, mtype) == 0);
static_assert(offsetof(AV_MSG, body) == sizeof(long));
static_assert(sizeof(long) != 4 || sizeof(AV_MSG) == 88);

constexpr size_t AV_MSG_BODY_SIZE = sizeof(AV_MsgBody);

// The 32-bit word at record byte `recordByte` (4..84, multiple of 4) of a
// main-queue record, as events name their values ("value at byte 20").
int32_t AV_Word(const AV_MSG &msg, int recordByte);
void AV_SetWord(AV_MSG &msg, int recordByte, int32_t value);

// ---- System-queue record (20-byte body) -------------------------------------------

struct AV_SysBody {
  int32_t command;  // record byte 4
  int32_t value;    // record byte 8
  int32_t spare[3]; // record bytes 12..23
};
static_assert(offsetof(AV_SysBody, command) == 4 - 4);
static_assert(offsetof(AV_SysBody, value) == 8 - 4);
static_assert(offsetof(AV_SysBody, spare) == 12 - 4);
static_assert(sizeof(AV_SysBody) == 20);

struct AV_SYS_MSG {
  long mtype;
  AV_SysBody body;
};
static_assert(offsetof(AV_SYS_MSG, body) == sizeof(long));

// ---- Capture-queue record (44-byte body, little-endian) ---------------------------
// Offsets within the body: 0 reply type, 4 sub-command, 8 argument, 12..27
// zero, 28 capture interval (double, ms), 36 capture time (double, ms).

struct AV_CaptureBody {
  int32_t replyType;   // body 0  (record byte 4)
  int32_t command;     // body 4  (record byte 8)
  int32_t argument;    // body 8  (record byte 12)
  int32_t zero[4];     // body 12..27
  uint8_t interval[8]; // body 28: double, capture interval in ms (unaligned)
  uint8_t time[8];     // body 36: double, capture time in ms
};
static_assert(offsetof(AV_CaptureBody, replyType) == 0);
static_assert(offsetof(AV_CaptureBody, command) == 4);
static_assert(offsetof(AV_CaptureBody, argument) == 8);
static_assert(offsetof(AV_CaptureBody, zero) == 12);
static_assert(offsetof(AV_CaptureBody, interval) == 28);
static_assert(offsetof(AV_CaptureBody, time) == 36);
static_assert(sizeof(AV_CaptureBody) == 44);

struct AV_CAPTURE_MSG {
  long mtype;
  AV_CaptureBody body;
};
static_assert(offsetof(AV_CAPTURE_MSG, body) == sizeof(long));

double AV_CaptureDouble(const uint8_t (&field)[8]);
void AV_SetCaptureDouble(uint8_t (&field)[8], double value);

// Capture sub-commands.
constexpr int AV_CAP_ACTION = 9;     // argument 0 single, 1 continuous
constexpr int AV_CAP_TIME = 10;      // capture time (double at body 36)
constexpr int AV_CAP_INTERVAL = 11;  // capture interval (double at body 28)
constexpr int AV_CAP_START = 12;     // argument 0 pictures, 1 video
constexpr int AV_CAP_STOP = 13;      // argument 0 pictures, 1 video
constexpr int AV_CAP_FORMATTED = 14; // media formatted notice
constexpr int AV_CAP_QUERY = 15;     // answered with type 20 on the capture queue

// ---- Shared memory offsets ------------------------------------------------------------

constexpr size_t AV_SHM_ZOOM_INDICATOR = 3789; // byte, 0..32
constexpr size_t AV_SHM_IP = 3792;             // 32-bit, first octet lowest
constexpr size_t AV_SHM_MASK = 3796;
constexpr size_t AV_SHM_GATEWAY = 3800;
constexpr size_t AV_SHM_DHCP = 3812; // 32-bit dhcpOn

// ---- Main-queue requests ------------------------------------------------------------
//
// Every call returns 0 when the reply arrived (or the one-way record was
// queued) and -1 when the queue cannot be used. Requests have no time-out.
// Concurrent requests from different threads are safe: the main queue carries
// one request at a time, so a reply always reaches the thread that asked.

// Clears the record and fills type 1, command, reply type 11, value 1 and 2.
void AV_MsgInit(AV_MSG *msg, int command, int32_t value1 = 0, int32_t value2 = 0);

// Sends a prepared record (type, command, reply type, values) and, when its
// reply type is non-zero, blocks until that reply arrives; the reply then
// overwrites *msg.
int AV_Transact(AV_MSG *msg);

// Type-1 request with two values, reply 11. *reply (optional) gets the answer.
int AV_Request(int command, int32_t value1 = 0, int32_t value2 = 0, AV_MSG *reply = nullptr);

// Type-1 request with a contiguous-memory record: value 1 = its physical
// address, value 2 = size. The server reads and may fill the record.
// -1 also when the record is not a contiguous-memory buffer.
int AV_RequestRecord(int command, const void *cmemRecord, uint32_t size, AV_MSG *reply = nullptr);

// One-way record of the given type (13, 25, or 1 with reply type 0): no answer.
int AV_SendOneWay(long type, int command, int32_t value1 = 0, int32_t value2 = 0);

// ---- Named requests used by start-up, power, logo and other Parts -----------------------

// Start-up synchronisation with the system side: request 200 as type 13 with
// reply type 24, inside the system-request semaphore (key 1320246).
int AV_SystemSync200();
// Output link reset acknowledged: one-way request 201, type 25.
int AV_LinkResetDone201();
// Request 100 with (p1, p2), reply awaited (power sequences, start-up, 0xFD).
int AV_Request100(int32_t p1, int32_t p2);
// Thumbnail exchange record gGridChoice (352 bytes) by physical address:
// request 111, one-way type 13 (start-up step 43, event 177).
int AV_SendGridChoice111();
// Logo requests 112 (power-on) and 170 (power-off). Still logo: type 1,
// reply type 0, value 1 = source (1 default, 2 customer, 0 end). Video or no
// file: one-way type 13 with value 0.
int AV_PowerOnLogo112(bool still, int32_t source);
int AV_PowerOffLogo170(bool still, int32_t source);
// One-way playback requests (type 13): 113 play, 114 pause, 115 stop, 177, 203.
int AV_Playback(int command);
// Cancel the thumbnail page being built: request 167.
int AV_CancelThumbnail167();
// Defective-pixel table BadPixel_Position (1280 bytes) by physical address,
// request 185; request 183 with (mode, value).
int AV_SendBadPixelTable185();
int AV_DefectPixel183(int32_t mode, int32_t value);
// Freeze the live picture (1) or release it (0): request 75. Prints the
// queue errors.
int SetPreviewFreeze(int32_t value);

// ---- System queue (one-way, no answer) ---------------------------------------------------

int AV_SysRequest(int command, int32_t value);
int AV_SysRequest294(int32_t value);
int AV_SysReset296();
// Save and reset the server's settings (310), with its "setAVServer_Save_Reset" prints.
int setAVServer_Save_Reset();

// ---- Capture queue ---------------------------------------------------------------------

// Sends one capture request (type 1, reply type 11 in the record, no answer
// awaited: results come back as events 132/150/151 on Capture_msg_handle).
int AV_CaptureRequest(int command, int32_t argument, double intervalMs = 0.0, double timeMs = 0.0);
// Capture-queue request 15, waiting for its answer (type 20 on the capture
// queue). *reply (optional) gets it.
int AV_CaptureQuery15(AV_CAPTURE_MSG *reply = nullptr);

// ---- Shared-memory writes ------------------------------------------------------------------

// Zoom indicator 0..32 at byte 3789 (clamped). No-op while not attached.
void AV_ShmSetZoomIndicator(int value);
// IP address, mask, gateway (octets a.b.c.d, a lowest) and dhcpOn.
void AV_ShmSetNetwork(const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4],
                      int dhcpOn);
void AV_ShmSetDhcp(int dhcpOn);
