// Keeps test processes apart: each gets a private System V namespace (so the
// camera's fixed keys never collide between parallel tests and nothing is left
// behind), or, where the machine refuses one, a key offset of its own.
#pragma once

namespace korvex_test {

// Called once at the start of main, while the process has one thread.
// Returns true when a private IPC namespace is in force.
bool IsolateIpc();

} // namespace korvex_test
