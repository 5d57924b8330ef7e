// Shell commands. Code passes the exact command texts ("/opt/ipnc/system_server &\n",
// "sync", "rm -f ..."). On the camera they go to system(); on the simulated
// board they are recorded and emulated inside the sandbox root, never handed
// to a shell. Commands that carry outside input (a file name from a disk, a
// typed text) use RunArgv, which runs a program with an argument vector and no
// shell on both boards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Returns what system() returns (exit status in wait() form, -1 when it cannot run).
int System(std::string_view commandText);

// Runs argv[0] with the given arguments, no shell; returns the exit status or -1.
int RunArgv(const std::vector<std::string> &argv);

} // namespace plat
