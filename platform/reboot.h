// Restarting the camera.
#pragma once

namespace plat {

// Flushes the file systems and restarts the board; returns -1 only when the
// restart was refused.
int Reboot();

} // namespace plat
