// Focus table calibration: reference focus position per optical zoom step.
#pragma once

#include <cstdint>

constexpr int FOCUS_TABLE_LEN = 29;
// Reference focus position of each optical zoom step 0..28 (built-in values
// until a focus table file is loaded).
extern uint16_t wAFMaxStep[FOCUS_TABLE_LEN];
