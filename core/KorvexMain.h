// Start-up, the thread set, the console receive loop and the exit path.
#pragma once

// Runs the whole start-up order, then the RS-232 receive loop; returns when
// the exit command has been received.
int KorvexMain();
