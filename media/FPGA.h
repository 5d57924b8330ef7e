// FPGA configuration update from the image in the root file system.
#pragma once

// Start-up check of the FPGA's version against the shipped image, updating
// its configuration flash when they differ.
void FPGA_UpdateCheck();
