// Focus table calibration: reference focus position per optical zoom step.
#pragma once

#include <cstdint>

constexpr int FOCUS_TABLE_LEN = 29;
// Reference focus position of each optical zoom step 0..28 (built-in values
// until a focus table file is loaded).
extern uint16_t wAFMaxStep[FOCUS_TABLE_LEN];
// Result of the last focus-table load: 0 from a file, -1000 built-in table.
extern int32_t FocusTable_LoadFlag;
// Load the focus table files (power-on); 0 or -1000.
int FocusTable_Load();
