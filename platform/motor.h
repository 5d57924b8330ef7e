// The lens motor driver "/dev/KorvexMotor": requests whose argument is one
// 32-bit word, and notices that the driver sends over a netlink socket
// (family 16, raw, protocol 2) bound to the process id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// Read/write open; the descriptor or -1.
int MotorDevOpen(std::string_view boardPath);
int MotorDevClose(int fd);
// One driver request; the word may be updated by the driver. 0 or -1.
int MotorRequest(int fd, unsigned long request, uint32_t *word);

// Notice socket: created and bound to the own process id (no groups).
// The descriptor or -1.
int MotorNoticeOpen();
int MotorNoticeClose(int fd);
// Sends one message (netlink header included) to the kernel (process 0).
// Bytes sent or -1.
int MotorNoticeSend(int fd, const void *msg, size_t len);
// Blocks for one message (netlink header included); bytes received or -1.
int MotorNoticeReceive(int fd, void *buf, size_t len);

} // namespace plat
