// Motor driver access: both boards' backends come with the lens motors.
#include "platform/motor.h"

#include "core/pending.h"

namespace plat {

int MotorDevOpen(std::string_view) {
  KORVEX_PENDING("motor driver");
  return -1;
}
int MotorDevClose(int) {
  return -1;
}
int MotorRequest(int, unsigned long, uint32_t *) {
  KORVEX_PENDING("motor driver");
  return -1;
}
int MotorNoticeOpen() {
  KORVEX_PENDING("motor driver notices");
  return -1;
}
int MotorNoticeClose(int) {
  return -1;
}
int MotorNoticeSend(int, const void *, size_t) {
  KORVEX_PENDING("motor driver notices");
  return -1;
}
int MotorNoticeReceive(int, void *, size_t) {
  KORVEX_PENDING("motor driver notices");
  return -1;
}

} // namespace plat
