// kvxctl: talks to a camera over RS-232 (a simulated one through its
// launcher's control socket, or a real one on a serial port) and presses its
// remote buttons and panel keys (simulated cameras). See --help.
#include "sim/fpga_model.h"
#include "sim/frame.h"
#include "tools/control.h"
#include "tools/rs232_names.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kUsage =
    "usage: kvxctl [--root DIR] [--timeout MS] rs232 A0 45 00 00 00 AF\n"
    "       kvxctl [--root DIR] [--timeout MS] rs232 NAME [p1 [p2 [p3]]]\n"
    "       kvxctl [--root DIR] ir NAME|CODE [--hold MS] [--repeat MS]\n"
    "       kvxctl [--root DIR] key NAME [--hold MS]\n"
    "       kvxctl [--root DIR] slave SUB VALUE\n"
    "       kvxctl [--root DIR] fpga XX XX XX XX XX XX\n"
    "       kvxctl [--root DIR] fpga-log | status | names\n"
    "       kvxctl --device /dev/ttyUSB0 [--baud N] [--timeout MS] rs232 ...\n"
    "\n"
    "Talks to a simulated camera started with korvex-sim --root DIR (default\n"
    "./sim-root), or with --device to a real camera's RS-232 port.\n"
    "\n"
    "  rs232     send one command frame; print every reply frame as six hex\n"
    "            bytes on its own line, or \"no reply\" when none came within\n"
    "            --timeout MS (default 2000)\n"
    "  ir        press a remote button: its code, repeated every --repeat MS while\n"
    "            held (default: not repeated), and the release after --hold MS\n"
    "            (default 100)\n"
    "  key       press a panel key, released after --hold MS (default 200)\n"
    "  slave     send a slave-controller command (A6 61 SUB VALUE 00 A9)\n"
    "  fpga      send any frame from the FPGA to the application\n"
    "  fpga-log  frames the application sent to the FPGA\n"
    "  status    \"ready 1\" once the application's RS-232 receiver runs\n"
    "  names     list the command, button and key names\n"
    "  --baud N  serial speed with --device: 9600 (default), 19200, 38400, 57600, 115200\n"
    "\n"
    "Exit status: 0 done, 1 no reply, 2 bad arguments, 3 camera not reachable.\n";

constexpr int kQuietMs = 300;

// Returns the exit status for bad arguments, so callers can report and leave in one statement.
int Usage(const std::string &why) {
  std::fprintf(stderr, "kvxctl: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// termios takes coded speed constants, not plain numbers, so each supported rate needs its own
// case. Other rates give false, although main's number parsing lets values up to 4000000 through.
bool BaudConstant(unsigned baud, speed_t *out) {
  switch (baud) {
  case 9600:
    *out = B9600;
    return true;
  case 19200:
    *out = B19200;
    return true;
  case 38400:
    *out = B38400;
    return true;
  case 57600:
    *out = B57600;
    return true;
  case 115200:
    *out = B115200;
    return true;
  default:
    return false;
  }
}

// One exchange on a real serial port: the frame out, reply frames in
// (A0 ... AF), the first within timeoutMs, further ones while they keep
// coming within kQuietMs.
int SerialExchange(const std::string &device, unsigned baud, const sim::Frame &frame,
                   int timeoutMs) {
  speed_t speed;
  // Checked before the port is opened, so a bad rate leaves the device untouched.
  if (!BaudConstant(baud, &speed)) return Usage("unsupported --baud " + std::to_string(baud));
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK keeps open from
  // waiting for a carrier signal; it also makes later reads and writes return at once, which is
  // why both loops below use poll.
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "kvxctl: cannot open %s: %s\n", device.c_str(), std::strerror(errno));
    return 3;
  }
  termios t{};
  // Fails for anything that is not a terminal device, such as a regular file given by mistake.
  if (tcgetattr(fd, &t) != 0) {
    std::fprintf(stderr, "kvxctl: %s is not a serial port: %s\n", device.c_str(),
                 std::strerror(errno));
    close(fd);
    return 3;
  }
  // Raw mode gives 8 data bits without parity and turns off echo, flow-control characters and
  // newline translation, any of which could swallow or alter bytes of a binary frame.
  cfmakeraw(&t);
  // CLOCAL ignores the modem status lines and CREAD enables the receiver. With one stop bit and no
  // RTS/CTS, set next, a cable that lacks the handshake wires does not block output.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | CRTSCTS);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(fd, TCSANOW, &t);
  // Drops bytes that arrived earlier, which would otherwise be counted as replies to this frame.
  // It has to come before the write.
  tcflush(fd, TCIOFLUSH);
  size_t off = 0;
  while (off < frame.size()) {
    ssize_t n = write(fd, frame.data() + off, frame.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      std::fprintf(stderr, "kvxctl: write to %s failed: %s\n", device.c_str(),
                   std::strerror(errno));
      close(fd);
      return 3;
    } else {
      // Reached when the output buffer is full or a signal interrupted the write; waits for room,
      // then tries the same bytes again.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
  // Waits until the bytes have been sent, so that the reply time-out does not include sending. At
  // 9600 baud six bytes of 10 bits each take 6.25 ms.
  tcdrain(fd);
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> window;
  int replies = 0;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline test, which alone ends the loop.
    if (poll(&p, 1, left) <= 0) continue;
    uint8_t buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      window.push_back(buf[i]);
      // Keeps the last six bytes only, so the search finds its place again after stray input. For
      // 00 A0 B7 01 01 00 AF the first six bytes do not match; the seventh pushes out the 00 and
      // the window then runs from A0 to AF.
      if (window.size() > 6) window.erase(window.begin());
      if (window.size() == 6 && window[5] == 0xAF && window[0] == 0xA0) {
        sim::Frame f;
        std::copy(window.begin(), window.end(), f.begin());
        std::printf("%s\n", sim::FormatFrame(f).c_str());
        std::fflush(stdout);
        // Emptying the window prevents bytes of this reply from forming part of another one.
        window.clear();
        ++replies;
        // Replaces the deadline instead of extending it. With a time-out of 2000 ms, a reply after
        // 100 ms moves the end to 400 ms, while one after 1900 ms moves it to 2200 ms.
        deadline = Clock::now() + std::chrono::milliseconds(kQuietMs);
      }
    }
  }
  close(fd);
  if (replies == 0) std::printf("no reply\n");
  return replies ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  std::string root = "./sim-root";
  std::string device;
  unsigned baud = 9600;
  // A hold of -1 means the option was not given, which no parsed number can produce. The ir and
  // key commands then choose their own defaults, 100 and 200 ms.
  int timeoutMs = 2000, holdMs = -1, repeatMs = 0;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it; on failure *out keeps its old value and the
    // caller prints the usage.
    auto number = [&](unsigned max, unsigned *out) {
      if (i + 1 >= argc) return false;
      auto v = sim::ParseNumber(argv[++i], max);
      if (!v) return false;
      *out = *v;
      return true;
    };
    unsigned v = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--root" || a == "--device") {
      if (i + 1 >= argc) return Usage(a + " needs a path");
      (a == "--root" ? root : device) = argv[++i];
    } else if (a == "--timeout" || a == "--hold" || a == "--repeat" || a == "--baud") {
      if (!number(a == "--baud" ? 4000000 : 600000, &v)) return Usage(a + " needs a number");
      if (a == "--timeout") timeoutMs = static_cast<int>(v);
      if (a == "--hold") holdMs = static_cast<int>(v);
      if (a == "--repeat") repeatMs = static_cast<int>(v);
      if (a == "--baud") baud = v;
    } else if (a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else {
      // Words that are not options are collected in order, so options may stand before, between or
      // after them.
      words.push_back(a);
    }
  }
  if (words.empty()) return Usage("no command given");
  std::string op = words[0];
  std::vector<std::string> args(words.begin() + 1, words.end());
  std::string error;

  // Handled before anything that needs a camera, so the list can be printed with none running.
  if (op == "names") {
    std::fputs(simcam::NamesHelp().c_str(), stdout);
    return 0;
  }
  if (op == "rs232") {
    auto f = simcam::Rs232FrameFromWords(args, &error);
    if (!f) return Usage(error);
    // Both routes share the frame parsing above; from here a serial port is driven directly,
    // without a launcher.
    if (!device.empty()) return SerialExchange(device, baud, *f, timeoutMs);
    std::vector<std::string> lines;
    // The launcher itself uses the time-out to wait for replies, so the client waits 5 seconds
    // longer: 7000 ms for the default 2000. Otherwise it could give up just before a "no reply"
    // result arrives.
    if (!simcam::ControlRequest(root,
                                "rs232 " + sim::FormatFrame(*f) + " " + std::to_string(timeoutMs),
                                timeoutMs + 5000, &lines, &error)) {
      std::fprintf(stderr, "kvxctl: %s\n", error.c_str());
      return 3;
    }
    int replies = 0;
    for (const auto &l : lines) {
      // Only lines with this prefix count as replies; its six characters are skipped when
      // printing.
      if (l.rfind("reply ", 0) == 0) {
        std::printf("%s\n", l.c_str() + 6);
        ++replies;
      }
    }
    if (!replies) std::printf("no reply\n");
    return replies ? 0 : 1;
  }
  // Placed after the rs232 branch, so every command below can assume the control socket.
  if (!device.empty()) return Usage("--device works with rs232 only");
  std::string request;
  int waitMs = 5000;
  if (op == "ir") {
    auto code = args.size() == 1 ? simcam::IrCodeFromWord(args[0]) : std::nullopt;
    if (!code) return Usage("ir needs one remote button name or code (kvxctl names)");
    int hold = holdMs < 0 ? 100 : holdMs;
    request =
        "ir " + std::to_string(*code) + " " + std::to_string(hold) + " " + std::to_string(repeatMs);
    // Lengthens the wait by the hold time, so an answer that comes only after the release is still
    // received: 5100 ms for the default press.
    waitMs += hold;
  } else if (op == "key") {
    const sim::PanelKey *k = args.size() == 1 ? sim::FindPanelKey(args[0]) : nullptr;
    if (!k) return Usage("key needs one panel key name (kvxctl names)");
    int hold = holdMs < 0 ? 200 : holdMs;
    // The key name is resolved on this side and only its four state bytes are sent, because the
    // touch request takes numbers.
    request = "touch " + std::to_string(k->d1) + " " + std::to_string(k->d2) + " " +
              std::to_string(k->d3) + " " + std::to_string(k->d4) + " " + std::to_string(hold);
    waitMs += hold;
  } else if (op == "slave") {
    auto sub = args.size() == 2 ? sim::ParseNumber(args[0], 255) : std::nullopt;
    auto val = args.size() == 2 ? sim::ParseNumber(args[1], 255) : std::nullopt;
    if (!sub || !val) return Usage("slave needs a sub-command and a value (0..255)");
    // The control protocol has no slave request, so the complete frame is built here and sent as a
    // plain fpga request.
    request = "fpga " + sim::FormatFrame(sim::SlaveFrame(static_cast<uint8_t>(*sub),
                                                         static_cast<uint8_t>(*val)));
  } else if (op == "fpga") {
    std::string joined;
    // Joining the words accepts the bytes both as six arguments and as one quoted string.
    for (const auto &a : args) joined += a + " ";
    auto f = sim::ParseFrame(joined);
    if (!f) return Usage("fpga needs six hex bytes");
    request = "fpga " + sim::FormatFrame(*f);
  } else if (op == "fpga-log" || op == "status") {
    if (!args.empty()) return Usage(op + " takes no arguments");
    request = op;
  } else {
    return Usage("unknown command '" + op + "'");
  }
  std::vector<std::string> lines;
  // An "error" answer from the launcher ends here too, so status 3 covers refused requests as well
  // as an unreachable camera.
  if (!simcam::ControlRequest(root, request, waitMs, &lines, &error)) {
    std::fprintf(stderr, "kvxctl: %s\n", error.c_str());
    return 3;
  }
  for (const auto &l : lines) {
    // Log lines lose their "frame " prefix and come out as bare hex bytes; others, such as "ready
    // 1", are printed unchanged.
    std::string shown = l.rfind("frame ", 0) == 0 ? l.substr(6) : l;
    std::printf("%s\n", shown.c_str());
  }
  return 0;
}
