// Board start-up: what the application does first, before any other board
// access. On the camera nothing is needed. On the simulated board it takes
// the sandbox root (KORVEX_ROOT), enters the board working directory inside
// it, takes the System V key offset of the launcher (KORVEX_IPC_KEY_OFFSET,
// used where no private IPC namespace could be had) and arranges that the
// programs started in the background are stopped when the process exits.
#pragma once

namespace plat {

// Returns false when the board cannot be used (simulated board without a
// usable root); the application then reports it and stops.
bool BoardInit();

// Ends the process with status rc once the application has finished: output
// flushed, background programs of the simulated board stopped, then the
// process ends at once. Worker threads (detached, some sleeping in their
// loops) are still alive at that point, so file-scope objects are not torn
// down under them the way a return from main would.
[[noreturn]] void BoardExit(int rc);

} // namespace plat
