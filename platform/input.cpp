// Input event devices: both boards' backends come with the GUI task's inputs.
#include "platform/input.h"

#include "core/pending.h"

namespace plat {

int InputOpen(std::string_view) {
  KORVEX_PENDING("input event devices");
  return -1;
}
int InputRead(int, InputEvent *) {
  KORVEX_PENDING("input event devices");
  return -1;
}
int InputClose(int) {
  return -1;
}

} // namespace plat
