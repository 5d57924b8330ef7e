// korvex-sim: runs the camera's control application on a simulated board.
// See tools/README.md (and --help).
#include "sim/fpga_model.h"
#include "tools/control.h"
#include "tools/rs232_names.h"
#include "tools/simcamera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed to standard output for --help, and to standard error with exit status 2 after a bad
// argument.
constexpr const char *kUsage =
    "usage: korvex-sim [--root DIR] [--fresh] [--serve] [--app PATH] [--avserver PATH]\n"
    "\n"
    "Runs the camera's control application on a simulated board.\n"
    "\n"
    "  --root DIR       sandbox root, kept between runs like the camera's flash\n"
    "                   (default ./sim-root)\n"
    "  --fresh          start from an empty root\n"
    "  --serve          no prompt: run until SIGINT or SIGTERM, console output to\n"
    "                   ROOT/log/console.log, print \"ready\" once the application's\n"
    "                   RS-232 receiver runs\n"
    "  --app PATH       application executable (default: korvex of this build tree,\n"
    "                   or $KORVEX_APP)\n"
    "  --avserver PATH  video-server simulator installed as\n"
    "                   ROOT/opt/ipnc/system_server (default: korvex-avserver of this\n"
    "                   build tree, or $KORVEX_AVSERVER)\n"
    "  --help           this text\n"
    "\n"
    "While it runs, kvxctl --root DIR talks to the camera through ROOT/run/korvex-sim.sock.\n";

// The default times quoted here (100, 200 and 2000 ms) are set separately in RunCommand and
// Interactive, so a change there needs one here. The help command appends the name lists from
// NamesHelp.
constexpr const char *kPromptHelp =
    "Commands:\n"
    "  A0 45 00 00 00 AF          send an RS-232 frame (six hex bytes), show the replies\n"
    "  NAME [p1 [p2 [p3]]]        send an RS-232 command by name (list below)\n"
    "  ir NAME|CODE [hold MS] [repeat MS]\n"
    "                             press a remote button (released after hold, 100 ms)\n"
    "  key NAME [hold MS]         press a panel key (released after hold, 200 ms)\n"
    "  slave SUB VALUE            send a slave-controller command (A6 61 SUB VALUE 00 A9)\n"
    "  fpga XX XX XX XX XX XX     send any frame from the FPGA to the application\n"
    "  fpga-log                   frames the application sent to the FPGA\n"
    "  timeout MS                 how long to wait for an RS-232 reply (2000)\n"
    "  help                       this text\n"
    "  quit                       stop the camera and leave\n";

// The handler does nothing but set this flag, which is all that is needed in signal context; the
// loops in Interactive and main test it and do the actual shutdown.
volatile sig_atomic_t gStop = 0;
void OnStopSignal(int) {
  gStop = 1;
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // With SIGPIPE ignored, a write to a closed pipe returns an error and the camera can still be
  // stopped in order.
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// "hold MS" / "repeat MS" pairs after the first `skip` words.
bool Option(const std::vector<std::string> &w, size_t skip, const char *name, int *value) {
  // Steps by pairs, so only the words in name position are compared. For "ir 5 hold 500" with skip
  // 2, i = 2 matches hold and reads 500, then the loop ends. A lone last word is not visited;
  // callers reject it by the parity of the word count.
  for (size_t i = skip; i + 1 < w.size(); i += 2) {
    if (w[i] == name || w[i] == std::string("--") + name) {
      auto v = sim::ParseNumber(w[i + 1], 600000);
      if (!v) return false;
      *value = static_cast<int>(*v);
    }
  }
  // An option that is absent also counts as success and leaves the caller's default in *value.
  return true;
}

void Say(const std::string &s) {
  std::fputs(s.c_str(), stdout);
  // Flushing at once lets a script reading through a pipe see "ready" without delay, and keeps the
  // order with console text, which bypasses stdio.
  std::fflush(stdout);
}

// One prompt line. Returns false on quit.
bool RunCommand(simcam::SimCamera &cam, const std::string &line, int *timeoutMs) {
  auto w = Words(line);
  // A blank line has no words and is ignored, which also makes w[0] valid below.
  if (w.empty()) return true;
  const std::string &op = w[0];
  if (op == "quit") return false;
  if (op == "help" || op == "?") {
    Say(std::string(kPromptHelp) + simcam::NamesHelp());
  } else if (op == "timeout") {
    // The new time-out lasts for the rest of the session, because the variable belongs to
    // Interactive.
    auto v = w.size() == 2 ? sim::ParseNumber(w[1], 600000) : std::nullopt;
    if (!v) {
      Say("usage: timeout MS\n");
    } else {
      *timeoutMs = static_cast<int>(*v);
    }
  } else if (op == "ir") {
    int hold = 100, repeat = 0;
    auto code = w.size() >= 2 ? simcam::IrCodeFromWord(w[1]) : std::nullopt;
    // The command and its key take two words and each option two more, so a valid line has an even
    // count. The code is tested first, so a missing one stops the check before the options are
    // parsed.
    if (!code || !Option(w, 2, "hold", &hold) || !Option(w, 2, "repeat", &repeat) ||
        w.size() % 2 != 0) {
      Say("usage: ir NAME|CODE [hold MS] [repeat MS]   (help lists the names)\n");
    } else if (!cam.PressIr(*code, hold, repeat)) {
      Say("the FPGA link refused the frame\n");
    }
  } else if (op == "key") {
    int hold = 200;
    const sim::PanelKey *k = w.size() >= 2 ? sim::FindPanelKey(w[1]) : nullptr;
    if (!k || !Option(w, 2, "hold", &hold) || w.size() % 2 != 0) {
      Say("usage: key NAME [hold MS]   (help lists the names)\n");
    } else if (!cam.PressKey(*k, hold)) {
      Say("the FPGA link refused the frame\n");
    }
  } else if (op == "slave") {
    auto sub = w.size() == 3 ? sim::ParseNumber(w[1], 255) : std::nullopt;
    auto val = w.size() == 3 ? sim::ParseNumber(w[2], 255) : std::nullopt;
    if (!sub || !val) {
      Say("usage: slave SUB VALUE\n");
    } else if (!cam.Fpga().SendSlave(static_cast<uint8_t>(*sub), static_cast<uint8_t>(*val))) {
      Say("the FPGA link refused the frame\n");
    }
  } else if (op == "fpga") {
    // The frame is parsed from the raw text. Only blanks can precede the first word, so find hits
    // the command itself, and 4 is its length.
    std::string rest = line.substr(line.find("fpga") + 4);
    auto f = sim::ParseFrame(rest);
    if (!f) {
      Say("usage: fpga XX XX XX XX XX XX\n");
    } else if (!cam.Fpga().Send(*f)) {
      Say("the FPGA link refused the frame\n");
    }
  } else if (op == "fpga-log") {
    for (const auto &f : cam.Fpga().Received()) Say("  " + sim::FormatFrame(f) + "\n");
  } else {
    std::string error;
    // Everything not matched above is taken as RS-232, either a table name or six hex bytes. A
    // table name equal to one of the prompt words above would never get here.
    auto f = simcam::Rs232FrameFromWords(w, &error);
    if (!f) {
      Say(error + " (help lists the commands)\n");
      // A mistyped line keeps the prompt running; false is kept for quit.
      return true;
    }
    Say("-> " + sim::FormatFrame(*f) + "\n");
    auto replies = cam.Rs232(*f, *timeoutMs);
    if (replies.empty()) Say("no reply\n");
    for (const auto &r : replies) Say("<- " + sim::FormatFrame(r) + "\n");
  }
  return true;
}

// Reads prompt lines from standard input until quit, end of input, a stop
// signal or the end of the application.
void Interactive(simcam::SimCamera &cam) {
  int timeoutMs = 2000;
  // Holds input that has no newline yet. If a read returns "help" with its newline and then "qu",
  // help runs and "qu" waits here for the rest.
  std::string pending;
  Say("korvex-sim: type help for the commands, quit to stop\n");
  while (!gStop && cam.Running()) {
    pollfd p{0, POLLIN, 0};
    // The 200 ms limit is what brings the loop back to test gStop and Running while nobody types.
    int r = poll(&p, 1, 200);
    // Covers both a time-out and a poll interrupted by a signal; either way the loop condition
    // decides what happens next.
    if (r <= 0) continue;
    char buf[512];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) return; // end of input
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    // One read can deliver several lines when input is pasted or piped, so all complete ones are
    // run before polling again.
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!RunCommand(cam, line, &timeoutMs)) return;
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  simcam::Options opt;
  opt.root = "./sim-root";
  bool serve = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Captures i by reference and moves it past the option's value, so the loop does not take the
    // value for an argument. Exiting from inside is possible because nothing has been started yet.
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "korvex-sim: %s needs %s\n%s", a.c_str(), what, kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--root") {
      opt.root = value("a directory");
    } else if (a == "--fresh") {
      opt.fresh = true;
    } else if (a == "--serve") {
      serve = true;
    } else if (a == "--app") {
      opt.appPath = value("a path");
    } else if (a == "--avserver") {
      opt.avserverPath = value("a path");
    } else {
      std::fprintf(stderr, "korvex-sim: unknown argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // The command line wins over the environment variable, which wins over the search of the build
  // tree.
  if (opt.appPath.empty()) {
    const char *env = std::getenv("KORVEX_APP");
    opt.appPath = env ? env : simcam::FindBuildExecutable("korvex");
  }
  if (opt.avserverPath.empty()) {
    const char *env = std::getenv("KORVEX_AVSERVER");
    opt.avserverPath = env ? env : simcam::FindBuildExecutable("korvex-avserver");
  }
  if (opt.appPath.empty()) {
    std::fprintf(stderr, "korvex-sim: the korvex executable was not found next to this "
                         "tool; give it with --app PATH\n");
    return 1;
  }
  // Unlike the application, the video server is optional: a missing or non-executable one produces
  // a warning, and the cleared path lets the start go on.
  if (opt.avserverPath.empty() || access(opt.avserverPath.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "korvex-sim: video-server simulator (korvex-avserver) not found; "
                         "the camera runs without one\n");
    opt.avserverPath.clear();
  }
  if (!serve) {
    // The view need not end in a NUL, so it is written with its length. The odd cast discards a
    // result that some C libraries mark as not to be ignored.
    opt.onConsole = [](std::string_view text) { (void)!write(1, text.data(), text.size()); };
    opt.onUnsolicitedReply = [](const sim::Frame &f) {
      Say("<- (late) " + sim::FormatFrame(f) + "\n");
    };
  }
  // Done before the camera starts, so a signal during start-up sets the flag and leads to the
  // ordinary stop sequence.
  InstallSignals();

  simcam::SimCamera cam;
  std::string error;
  if (!cam.Start(opt, &error)) {
    std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
    return 1;
  }
  // Declared after cam so that it is destroyed first: its thread calls the camera through a plain
  // pointer.
  simcam::ControlServer control;
  if (!control.Start(&cam, &error)) {
    std::fprintf(stderr, "korvex-sim: %s\n", error.c_str());
    // The camera is already up at this point and is stopped before leaving, for example when
    // another launcher serves the same root.
    cam.Stop();
    return 1;
  }
  if (serve) {
    bool saidReady = false;
    while (!gStop && cam.Running()) {
      // Until "ready" has been printed, this wait paces the loop; afterwards the sleep below does,
      // so that stop requests and the end of the application keep being noticed.
      if (!saidReady && cam.WaitReady(200)) {
        Say("ready\n");
        saidReady = true;
      } else if (saidReady) {
        usleep(200000);
      }
    }
  } else {
    Interactive(cam);
  }
  // The control channel goes first, so that no client request reaches the camera while it is being
  // stopped.
  control.Stop();
  // Must be read before cam.Stop, which would hide whether the application ended by itself or was
  // stopped from here.
  bool ended = !cam.Running();
  cam.Stop();
  if (ended) {
    int status = cam.ExitStatus();
    std::fprintf(stderr, "korvex-sim: the application ended (exit status %d); console: %s\n",
                 status, (cam.Root() + "/log/console.log").c_str());
    // Any non-zero status of the application becomes 1, so a status of 5 is reported in the
    // message but not in the exit code. A stop by quit or signal returns 0.
    return status == 0 ? 0 : 1;
  }
  return 0;
}
