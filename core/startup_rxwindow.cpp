#include "core/startup_rxwindow.h"

RxFrame RxWindow_Push(RxWindow &w, uint8_t byte) {
  const uint32_t pos = w.count % 6;
  w.bytes[pos] = byte;
  const uint8_t oldest = w.bytes[(pos + 1) % 6];
  RxFrame f;
  if (byte == 0xAF && oldest == 0xA0)
    f.kind = RxFrameKind::Command;
  else if (byte == 0xAB && oldest == 0xA4)
    f.kind = RxFrameKind::Sensor;
  if (f.kind == RxFrameKind::None) {
    // Only the position in the ring matters; keeping the count small means it
    // can never wrap around and shift the ring.
    w.count = (pos + 1) % 6;
    return f;
  }
  for (uint32_t i = 0; i < 4; ++i) f.body[i] = w.bytes[(pos + 2 + i) % 6];
  w.bytes.fill(0);
  w.count = 0;
  return f;
}
