// Keeping the System V objects of side-by-side simulated cameras (and test
// processes) apart: the fixed keys of the camera would otherwise collide.
// Preferred: a private IPC namespace (unshare CLONE_NEWIPC as root,
// CLONE_NEWUSER | CLONE_NEWIPC unprivileged; children inherit it). Where the
// host refuses both: a key offset added by the task kit to every key
// (OSA_setIpcKeyOffset), handed to child processes in the environment
// variable KORVEX_IPC_KEY_OFFSET.
#pragma once

#include <sys/types.h>

namespace plat {

inline constexpr const char *kIpcKeyOffsetEnv = "KORVEX_IPC_KEY_OFFSET";
// Offsets are multiples of 4096 (the camera's keys differ in their low 12
// bits, so two offsets never map two keys onto one) and at most this, which
// keeps the largest key (1412201190) + offset a valid key.
inline constexpr long kMaxIpcKeyOffset = 0x20000000;

enum class IpcIsolation { Namespace, KeyOffset, None };

// Call while the process has one thread (before OSA_init or any thread).
// Tries a private namespace; else sets a key offset of its own (derived from
// the process id), applies it and exports it in the environment so that
// children started afterwards use the same keys. On the camera: None.
IpcIsolation IsolateIpc();

// Applies a key offset found in the environment (the application and the
// simulator peers call it at start). Returns the offset applied, 0 if none
// (or if the value is not a number from 0 to kMaxIpcKeyOffset).
key_t ApplyIpcKeyOffsetFromEnv();

} // namespace plat
