// Task kit: threads, time, mutexes, event flags, bounded message queues,
// mailboxes and the System V wrappers shared with the video server and the
// web side. Every thread of the application talks to the others through it.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// ---- Results and time-outs -------------------------------------------------

constexpr int OSA_SOK = 0;
constexpr int OSA_EFAIL = -1;

constexpr uint32_t OSA_TIMEOUT_NONE = 0;
constexpr uint32_t OSA_TIMEOUT_FOREVER = 0xFFFFFFFFu; // "-1": wait for ever

// ---- Threads and time ------------------------------------------------------

struct OSA_ThrHndl {
  pthread_t hndl{};
};

using OSA_ThrEntryFunc = void *(*)(void *);

// Priority helpers for the thread table: FIFO max-1, FIFO max-30, FIFO min.
int OSA_thrPriMax();
int OSA_thrPriMin();

// Explicit SCHED_FIFO scheduling with the priority clamped to the FIFO range;
// stackSize 0 keeps the default. Returns 0 or the error.
int OSA_thrCreate(OSA_ThrHndl *hndl, OSA_ThrEntryFunc entry, int pri, uint32_t stackSize,
                  void *prm);
int OSA_thrJoin(OSA_ThrHndl *hndl);
// Real-time scheduling can be switched off for a simulated board on a host
// (by default through the environment variable KORVEX_NO_REALTIME=1, which
// an explicit call overrides); threads are then created with normal
// scheduling and a console line says so once.
void OSA_thrAllowRealtime(bool allowed);

void Sleep_ms(uint32_t ms);
// Wall-clock milliseconds (seconds * 1000 + microseconds / 1000), 32-bit, wraps.
uint32_t Time_ms();

// ---- Mutexes ----------------------------------------------------------------

struct OSA_MutexHndl {
  pthread_mutex_t lock;
};

int OSA_mutexCreate(OSA_MutexHndl *m);
int OSA_mutexDelete(OSA_MutexHndl *m);
int OSA_mutexLock(OSA_MutexHndl *m);
int OSA_mutexUnlock(OSA_MutexHndl *m);

// ---- Event flags ------------------------------------------------------------

constexpr uint32_t OSA_FLG_MODE_OR = 0x0;
constexpr uint32_t OSA_FLG_MODE_AND = 0x1;
constexpr uint32_t OSA_FLG_MODE_CLR = 0x4;
constexpr uint32_t OSA_FLG_MODE_AND_CLR = OSA_FLG_MODE_AND | OSA_FLG_MODE_CLR;
constexpr uint32_t OSA_FLG_MODE_OR_CLR = OSA_FLG_MODE_OR | OSA_FLG_MODE_CLR;

struct OSA_FlgHndl {
  uint32_t pattern;
  pthread_mutex_t lock;
  pthread_cond_t cond;
};

int OSA_flgCreate(OSA_FlgHndl *f, uint32_t initPattern);
int OSA_flgDelete(OSA_FlgHndl *f);
int Flg_Set(OSA_FlgHndl *f, uint32_t bits);   // value |= bits, wake one waiter
int Flg_Clear(OSA_FlgHndl *f, uint32_t bits); // value &= ~bits, no wake-up
// timeout: OSA_TIMEOUT_FOREVER blocks until satisfied, OSA_TIMEOUT_NONE returns
// -1 at once when the pattern is not satisfied. 0 on success.
int Flg_Wait(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode, uint32_t timeout);
// Non-blocking test: 1 when satisfied (consumed when mode has CLR), else 0.
int Flg_IsSet(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode);
// As Flg_Wait but gives up after ms milliseconds and returns -1.
int Flg_WaitTimeout(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode, uint32_t ms);

// ---- Message queues and mailboxes ------------------------------------------

constexpr uint32_t OSA_MSGQ_LEN_MAX = 32;

constexpr uint16_t OSA_MBX_WAIT_ACK = 0x0002;
constexpr uint16_t OSA_MBX_FREE_PRM = 0x0004;

struct OSA_MsgqHndl;

struct OSA_MsgHndl {
  OSA_MsgqHndl *pTo;
  OSA_MsgqHndl *pFrom;
  void *pPrm;
  int32_t status;
  uint16_t cmd;
  uint16_t flags;
};

struct OSA_MsgqHndl {
  uint32_t curRd;
  uint32_t curWr;
  uint32_t len;
  uint32_t count;
  OSA_MsgHndl *queue[OSA_MSGQ_LEN_MAX];
  pthread_mutex_t lock;
  pthread_cond_t condRd;
  pthread_cond_t condWr;
};

int OSA_msgqCreate(OSA_MsgqHndl *q);
int OSA_msgqDelete(OSA_MsgqHndl *q);
// Blocks while the queue is full.
int OSA_msgqSendMsg(OSA_MsgqHndl *q, OSA_MsgHndl *msg);
// timeout in ms: OSA_TIMEOUT_FOREVER, OSA_TIMEOUT_NONE or a bound; -1 on time-out
// (prints the time-out message).
int OSA_msgqRecvMsg(OSA_MsgqHndl *q, OSA_MsgHndl **msg, uint32_t timeout);

struct OSA_MbxHndl {
  OSA_MsgqHndl rcvMbx;
  OSA_MsgqHndl ackMbx;
};

int OSA_mbxCreate(OSA_MbxHndl *m);
int OSA_mbxDelete(OSA_MbxHndl *m);
// flags: OSA_MBX_WAIT_ACK (with a sender mailbox: wait for this very message to
// come back and return its status), OSA_MBX_FREE_PRM (the parameter block is
// freed with the message). Non-zero when the message cannot be allocated.
int OSA_mbxSendMsg(OSA_MbxHndl *to, OSA_MbxHndl *from, uint16_t cmd, void *prm, uint16_t flags);
int OSA_mbxWaitMsg(OSA_MbxHndl *m, OSA_MsgHndl **msg);
int Mbx_WaitTimeout(OSA_MbxHndl *m, OSA_MsgHndl **msg, uint32_t ms);
int OSA_mbxFreeMsg(OSA_MsgHndl *msg);
int OSA_mbxAckOrFreeMsg(OSA_MsgHndl *msg, int status);

// ---- System V objects --------------------------------------------------------

// Keys are passed as the camera uses them; the kit adds a process-wide offset
// (0 on the camera) so that side-by-side test runs can be kept apart where no
// private IPC namespace is available.
void OSA_setIpcKeyOffset(key_t offset);
key_t OSA_ipcKey(key_t key);

// Open the queue with flags 0, else create it with IPC_CREAT | 0666. Returns the id.
int Ipc_MsgQueue(key_t key);

enum class ShmOpen {
  OpenExistingOnFail, // video-server and web records: retry with size 0
  Settings,           // settings record: print "Cannot get share memory:%d\n"
};
// Get (IPC_CREAT | 0660) and attach; returns the address, or (void*)-1 when the
// id is below 0 (not attached).
void *Ipc_SharedMemory(key_t key, size_t size, ShmOpen how);

int Sem_Lock(int semId);
int Sem_Unlock(int semId);

// ---- Kit initialisation -------------------------------------------------------

constexpr key_t ERRCODE_MSG_KEY = 1184790;
constexpr key_t I2C_SEM_KEY = 1267337;
constexpr key_t SYSREQ_SEM_KEY = 1320246;

extern OSA_MutexHndl gOSA_printfLock;
extern int ErrMsgid;     // error-code queue
extern int I2cSemId;     // bus-access lock of the I2C driver layer
extern int SysReqSemId;  // lock around system-side requests to the video server

int OSA_init();
