// Board paths. Every absolute path the application uses ("/dev/tts/0",
// "/mnt/nand/SaveDataA", "/proc/sys/vm/min_free_kbytes", ...) goes through
// Path(): on the camera it is the identity, on the simulated board it lands
// under the sandbox root and never outside it.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Host path for a board path. Relative paths are relative to the working
// directory, which on the simulated board is inside the root.
std::string Path(std::string_view boardPath);

// Sandbox root of the simulated board ("" on the camera). SetRoot is used by
// the launcher and the tests; the application takes KORVEX_ROOT at start.
std::string Root();
bool SetRoot(std::string_view dir);

} // namespace plat
