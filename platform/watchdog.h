// The watchdog "/dev/watchdog": armed before a web firmware update, closed
// without disarming so that it restarts the camera if the update hangs.
#pragma once

namespace plat {

// Write-only open (arms the watchdog); the descriptor or -1.
int WatchdogOpen();
// WDIOC_SETTIMEOUT; returns the request's result (0 or -1).
int WatchdogSetTimeout(int fd, int seconds);
// Closes without the magic disarm character.
int WatchdogClose(int fd);

} // namespace plat
