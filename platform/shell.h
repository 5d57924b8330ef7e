// Shell commands. Code passes the exact command texts ("/opt/ipnc/system_server &\n",
// "sync", "rm -f ..."). On the camera they go to system(); on the simulated
// board they are recorded and emulated inside the sandbox root, never handed
// to a shell (see platform/sim/shell_sim.h). Commands that carry outside
// input (a file name from a disk, a typed text) use RunArgv, which runs a
// program with an argument vector and no shell on both boards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Returns what system() returns: the exit status in wait() form, -1 when the
// command cannot run at all. On the simulated board a command it cannot
// emulate returns a shell's "not found" status (127 << 8).
int System(std::string_view commandText);

// Runs argv[0] (a board path, or a bare name looked up in the board's
// program folders) with the given arguments, no shell, and waits for it.
// Returns the exit status in wait() form, or -1 when it cannot be started.
int RunArgv(const std::vector<std::string> &argv);

} // namespace plat
