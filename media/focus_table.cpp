/*
 * Holds the built-in focus table and the load status; FocusTable_Load returns its result without
 * storing it in FocusTable_LoadFlag.
 */
#include "media/focus_table.h"

#include "core/pending.h"

// Not monotonic: values rise to 442 at step 22, then fall to 156 at step 28.
uint16_t wAFMaxStep[FOCUS_TABLE_LEN] = {66,  84,  102, 120, 140, 158, 178, 198, 216, 234,
                                        256, 276, 296, 316, 336, 356, 372, 392, 410, 422,
                                        436, 438, 442, 436, 420, 390, 340, 266, 156};
int32_t FocusTable_LoadFlag = -1000;
int FocusTable_Load() {
  KORVEX_PENDING("focus table load");
  return -1000;
}
