// System V queues, shared memory and semaphores, and kit initialisation.
#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdio>

#include "core/osa.h"
#include "core/osa_log.h"

// Creates and wraps the System V objects that separate processes share. Every key has one
// process-wide offset added before it reaches the kernel. The initialiser fills the queue and
// semaphore ids, which are -1 until then, so it has to run before those locks are used.
OSA_MutexHndl gOSA_printfLock;
int ErrMsgid = -1;
int I2cSemId = -1;
int SysReqSemId = -1;

namespace {

std::atomic<key_t> gKeyOffset{0};

union SemArg {
  int val;
  semid_ds *buf;
  unsigned short *array;
};

int CreateSemaphore(key_t key) {
  int id = semget(OSA_ipcKey(key), 1, IPC_CREAT | 0666);
  if (id < 0) {
    OSA_ERROR("semget(%d) failed: %d\n", static_cast<int>(key), errno);
    return -1;
  }
  SemArg arg{};
  arg.val = 1;
  semctl(id, 0, SETVAL, arg);
  return id;
}

// Lock passes -1 and unlock +1. SEM_UNDO makes the kernel reverse the step when the process ends,
// so a lock held at a crash does not stay taken. A wait broken by a signal is restarted.
int SemStep(int semId, short delta) {
  if (semId < 0) return OSA_EFAIL;
  sembuf op{};
  op.sem_num = 0;
  op.sem_op = delta;
  op.sem_flg = SEM_UNDO;
  int status;
  do {
    status = semop(semId, &op, 1);
  } while (status < 0 && errno == EINTR);
  return status;
}

} // namespace

// Affects later lookups only: ids already obtained stay on their old key, so set it before
// OSA_init.
void OSA_setIpcKeyOffset(key_t offset) { gKeyOffset.store(offset); }
key_t OSA_ipcKey(key_t key) { return key + gKeyOffset.load(); }

int Ipc_MsgQueue(key_t key) {
  int id = msgget(OSA_ipcKey(key), 0);
  if (id < 0) id = msgget(OSA_ipcKey(key), IPC_CREAT | 0666);
  return id;
}

void *Ipc_SharedMemory(key_t key, size_t size, ShmOpen how) {
  int id = shmget(OSA_ipcKey(key), size, IPC_CREAT | 0660);
  if (id < 0) {
    if (how == ShmOpen::Settings) {
      std::printf("Cannot get share memory:%d\n", errno);
      std::fflush(stdout);
    } else {
      // Size 0 accepts an existing segment of any size, whereas the first call fails when that
      // segment is smaller than requested.
      id = shmget(OSA_ipcKey(key), 0, 0660);
    }
  }
  if (id < 0) return reinterpret_cast<void *>(-1);
  return shmat(id, nullptr, 0);
}

int Sem_Lock(int semId) { return SemStep(semId, -1); }
int Sem_Unlock(int semId) { return SemStep(semId, +1); }

int OSA_init() {
  int status = pthread_mutex_init(&gOSA_printfLock.lock, nullptr);
  if (status != 0) OSA_ERROR("OSA_mutexCreate()\n");
  ErrMsgid = Ipc_MsgQueue(ERRCODE_MSG_KEY);
  I2cSemId = CreateSemaphore(I2C_SEM_KEY);
  SysReqSemId = CreateSemaphore(SYSREQ_SEM_KEY);
  return status;
}
