// Storage media: internal memory and USB disk, copy, delete, format.
#pragma once

// Function-table handlers (p1, p2, p3, 1).
int CopyToUsbFun(int p1, int p2, int p3, int p4);
int DeleteAllFun(int p1, int p2, int p3, int p4);
int FormatFun(int p1, int p2, int p3, int p4);
// Select the current picture medium (selectors 1..4); 0 or the failed mount's status.
int Storage_Select(int selector);
// Automatic erase of the internal memory at power-off.
void Storage_AutoErase();
