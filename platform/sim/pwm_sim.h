// Simulated PWM device. The device is present when the file
// ROOT/dev/davinci_pwm0 exists; every request is appended to that file as a
// text line "<request> <argument>\n", so the board and the tests can see
// what the application sent, in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plat::sim {

// The requests recorded in the device file at boardPath, in order.
std::vector<std::pair<unsigned long, unsigned long>> PwmRequests(const std::string &boardPath);

} // namespace plat::sim
