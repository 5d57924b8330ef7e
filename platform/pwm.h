// The PWM device "/dev/davinci_pwm0" and its driver requests (1 with 1,
// 2 with 10144, 3 with 256, 5 with the process id, 16 with 256).
#pragma once

#include <string_view>

namespace plat {

// Read/write open; the descriptor or -1.
int PwmOpen(std::string_view boardPath);
int PwmClose(int fd);
// One driver request with its value argument; 0 or -1.
int PwmRequest(int fd, unsigned long request, unsigned long value);

} // namespace plat
