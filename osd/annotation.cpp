/*
 * Defines the annotation toolbar's window handle, which starts at 0, the closed state.
 */
#include "osd/annotation.h"

#include "core/pending.h"

std::atomic<WM_HWIN> PaintMainWin{0};
