// Bounded message queues (32 slots) and mailboxes of the task kit.
#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "core/osa.h"
#include "core/osa_log.h"
#include "core/osa_time.h"

namespace {

// The kit's queue source names itself this way in its time-out message.
constexpr const char *kMsgqFile = "osa_msgq";
// Fixed rather than __LINE__, so the printed text stays the same when code here moves.
constexpr int kMsgqTimeoutLine = 142;

} // namespace

int OSA_msgqCreate(OSA_MsgqHndl *q) {
  q->curRd = q->curWr = q->count = 0;
  q->len = OSA_MSGQ_LEN_MAX;
  for (auto &slot : q->queue) slot = nullptr;
  int status = pthread_mutex_init(&q->lock, nullptr);
  if (status == 0) status = osa_detail::InitMonotonicCond(&q->condRd);
  if (status == 0) status = osa_detail::InitMonotonicCond(&q->condWr);
  if (status != 0) OSA_ERROR("OSA_msgqCreate() = %d \r\n", status);
  return status;
}

int OSA_msgqDelete(OSA_MsgqHndl *q) {
  pthread_cond_destroy(&q->condRd);
  pthread_cond_destroy(&q->condWr);
  return pthread_mutex_destroy(&q->lock);
}

int OSA_msgqSendMsg(OSA_MsgqHndl *q, OSA_MsgHndl *msg) {
  pthread_mutex_lock(&q->lock);
  while (q->count >= q->len) pthread_cond_wait(&q->condWr, &q->lock);
  q->queue[q->curWr] = msg;
  // Slot 31 is followed by 0, as (31 + 1) % 32 = 0. Equal indexes can mean empty or full, so only
  // count tells the two apart.
  q->curWr = (q->curWr + 1) % q->len;
  q->count++;
  pthread_cond_signal(&q->condRd);
  pthread_mutex_unlock(&q->lock);
  return OSA_SOK;
}

// On failure *msg is left untouched. A poll with OSA_TIMEOUT_NONE fails silently; only an expired
// bound prints.
int OSA_msgqRecvMsg(OSA_MsgqHndl *q, OSA_MsgHndl **msg, uint32_t timeout) {
  pthread_mutex_lock(&q->lock);
  if (q->count == 0) {
    if (timeout == OSA_TIMEOUT_NONE) {
      pthread_mutex_unlock(&q->lock);
      return OSA_EFAIL;
    }
    if (timeout == OSA_TIMEOUT_FOREVER) {
      while (q->count == 0) pthread_cond_wait(&q->condRd, &q->lock);
    } else {
      timespec deadline = osa_detail::DeadlineAfter(timeout);
      // The deadline is absolute, so a spurious wake-up, or another reader taking the message
      // first, does not lengthen the total wait. Count is checked again after a time-out because a
      // message may have arrived just then; it is still delivered.
      while (q->count == 0) {
        if (pthread_cond_timedwait(&q->condRd, &q->lock, &deadline) == ETIMEDOUT &&
            q->count == 0) {
          pthread_mutex_unlock(&q->lock);
          std::printf("[%s:%d] ===== OSA_msgqRecvMsg Timout =====\n", kMsgqFile,
                      kMsgqTimeoutLine);
          std::fflush(stdout);
          return OSA_EFAIL;
        }
      }
    }
  }
  *msg = q->queue[q->curRd];
  q->queue[q->curRd] = nullptr;
  q->curRd = (q->curRd + 1) % q->len;
  q->count--;
  pthread_cond_signal(&q->condWr);
  pthread_mutex_unlock(&q->lock);
  return OSA_SOK;
}

// ---- Mailboxes -----------------------------------------------------------------

int OSA_mbxCreate(OSA_MbxHndl *m) {
  int status = OSA_msgqCreate(&m->rcvMbx);
  if (status == 0) status = OSA_msgqCreate(&m->ackMbx);
  if (status != 0) OSA_ERROR("OSA_mbxCreate() = %d \r\n", status);
  return status;
}

int OSA_mbxDelete(OSA_MbxHndl *m) {
  OSA_msgqDelete(&m->rcvMbx);
  return OSA_msgqDelete(&m->ackMbx);
}

int OSA_mbxFreeMsg(OSA_MsgHndl *msg) {
  if (msg == nullptr) return OSA_EFAIL;
  // The block is released with std::free, so a sender setting OSA_MBX_FREE_PRM must pass memory
  // obtained from malloc.
  if ((msg->flags & OSA_MBX_FREE_PRM) && msg->pPrm != nullptr) std::free(msg->pPrm);
  std::free(msg);
  return OSA_SOK;
}

// Once queued, the message belongs to the receiver. If allocation fails nothing is sent and prm
// stays with the caller, whatever the flags say.
int OSA_mbxSendMsg(OSA_MbxHndl *to, OSA_MbxHndl *from, uint16_t cmd, void *prm, uint16_t flags) {
  auto *msg = static_cast<OSA_MsgHndl *>(std::malloc(sizeof(OSA_MsgHndl)));
  if (msg == nullptr) return OSA_EFAIL;
  msg->pTo = &to->rcvMbx;
  msg->pFrom = from ? &from->ackMbx : nullptr;
  msg->pPrm = prm;
  msg->status = 0;
  msg->cmd = cmd;
  msg->flags = flags;

  OSA_msgqSendMsg(msg->pTo, msg);
  // Without a sender mailbox there is nowhere to reply, so the flag is ignored here and the
  // receiver frees the message.
  if (!((flags & OSA_MBX_WAIT_ACK) && from != nullptr)) return OSA_SOK;

  // Wait for this very message to come back; anything else arriving on the
  // acknowledgement queue is stale and freed.
  for (;;) {
    OSA_MsgHndl *ack = nullptr;
    if (OSA_msgqRecvMsg(&from->ackMbx, &ack, OSA_TIMEOUT_FOREVER) != OSA_SOK) return OSA_EFAIL;
    if (ack == msg) {
      // Status is copied out first, because freeing the message also destroys the field.
      int status = ack->status;
      OSA_mbxFreeMsg(ack);
      return status;
    }
    OSA_mbxFreeMsg(ack);
  }
}

int OSA_mbxWaitMsg(OSA_MbxHndl *m, OSA_MsgHndl **msg) {
  int status = OSA_msgqRecvMsg(&m->rcvMbx, msg, OSA_TIMEOUT_FOREVER);
  if (status != OSA_SOK) OSA_assertPrint();
  return status;
}

// The value is passed straight through, so 0 polls once and 0xFFFFFFFF waits for ever.
int Mbx_WaitTimeout(OSA_MbxHndl *m, OSA_MsgHndl **msg, uint32_t ms) {
  return OSA_msgqRecvMsg(&m->rcvMbx, msg, ms);
}

// Ends the receiver's ownership: the message goes back to the waiting sender, which frees it, or
// is freed here. Either way the receiver must not touch it afterwards. The receiver has to call
// this for a message sent with OSA_MBX_WAIT_ACK, since its sender waits without a time limit.
int OSA_mbxAckOrFreeMsg(OSA_MsgHndl *msg, int status) {
  if (msg == nullptr) return OSA_EFAIL;
  if ((msg->flags & OSA_MBX_WAIT_ACK) && msg->pFrom != nullptr) {
    msg->status = status;
    return OSA_msgqSendMsg(msg->pFrom, msg);
  }
  return OSA_mbxFreeMsg(msg);
}
