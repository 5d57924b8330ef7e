// Board paths. Every absolute path the application uses ("/dev/tts/0",
// "/mnt/nand/SaveDataA", "/proc/sys/vm/min_free_kbytes", ...) goes through
// Path(): on the camera it is the identity, on the simulated board it lands
// under the sandbox root and never outside it.
//
// Rules of the simulated board's mapping:
//  - The board path is resolved component by component against the root:
//    "." is dropped, ".." never climbs above the root, and every symbolic
//    link met on the way is followed inside the root (an absolute link
//    target counts from the root, a relative one from the link's folder).
//    The result therefore names no link the kernel could follow outward.
//  - The one exception are pseudo-terminals placed by the simulated board:
//    a link whose target is "/dev/pts/<number>" is kept as it is, so that
//    ROOT/dev/tts/0 and ROOT/dev/kvxtty reach the board model's terminals.
//  - Relative paths ("./boot_proc") count from the working directory, which
//    on the simulated board is inside the root (EnterRoot); should it lie
//    outside, they count from the board working directory below.
//  - A path that cannot be mapped safely (a link loop, no root set) maps to
//    "", which every open refuses.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The camera's working directory: the application is started from the
// directory of its scripts and helpers ("./boot_proc", "./utelnetd").
inline constexpr std::string_view kBoardWorkDir = "/opt/ipnc";

// Host path for a board path (see the rules above).
std::string Path(std::string_view boardPath);

// Sandbox root of the simulated board ("" on the camera). SetRoot is used by
// the launcher and the tests; the application takes KORVEX_ROOT at start.
// SetRoot needs an existing directory and stores its canonical form;
// SetRoot("") clears it (every board path is then refused on the sim).
std::string Root();
bool SetRoot(std::string_view dir);

// Enters the board working directory (kBoardWorkDir, created under the root
// on the simulated board if missing). Called once at start; returns false
// when the directory cannot be entered.
bool EnterRoot();

} // namespace plat
