// korvex-avserver: the video-server simulator of the simulated board.
//
//   korvex-avserver [--slow MS] [--silent] [--no-ready] [--no-link-reset]
//                   [--video-ms MS] [--socket PATH] [--chain] [--verbose]
//   korvex-avserver ctl COMMAND...     send one control command and print the answer
//
// The sandbox root comes from KORVEX_ROOT. Options in KORVEX_AVSERVER_OPTS
// (blank-separated, e.g. "--no-ready --slow 5") come before the command line,
// so that a test can set them for the simulator its launcher starts. Run as ".../system_server" (or
// with
// --chain) it tells an instance already running on the board that the
// video-server chain has started and ends; with no such instance it serves.
#include "platform/isolation.h"
#include "sim/avserver_sim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t gSignalled = 0;
void OnSignal(int) {
  gSignalled = 1;
}

void Usage() {
  std::fprintf(stderr,
               "usage: korvex-avserver [--slow MS] [--silent] [--no-ready] [--no-link-reset]\n"
               "                       [--video-ms MS] [--socket PATH] [--chain] [--verbose]\n"
               "       korvex-avserver ctl COMMAND...\n");
}

bool IntArg(int argc, char **argv, int *i, int *out) {
  if (*i + 1 >= argc) return false;
  char *end = nullptr;
  long v = std::strtol(argv[*i + 1], &end, 10);
  if (*end != '\0' || v < 0 || v > 600000) return false;
  *out = static_cast<int>(v);
  ++*i;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Where the launcher could not give the camera a namespace of its own, it
  // hands the application and this peer the same key offset instead.
  plat::ApplyIpcKeyOffsetFromEnv();
  avsim::Options opt;
  opt.chainStarted = false;
  const char *base = std::strrchr(argv[0], '/');
  base = base ? base + 1 : argv[0];
  bool chain = std::strcmp(base, "system_server") == 0;

  if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line += ' ';
      line += argv[i];
    }
    std::string answer;
    if (!avsim::ControlSend(avsim::DefaultSocketPath(), line, &answer)) {
      std::fprintf(stderr, "korvex-avserver: no simulator listens on %s\n",
                   avsim::DefaultSocketPath().c_str());
      return 1;
    }
    std::fputs(answer.c_str(), stdout);
    return answer.rfind("error", 0) == 0 ? 1 : 0;
  }

  std::vector<std::string> words;
  if (const char *env = std::getenv("KORVEX_AVSERVER_OPTS")) {
    std::istringstream in(env);
    for (std::string w; in >> w;) words.push_back(w);
  }
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  std::vector<char *> args{argv[0]};
  for (auto &w : words) args.push_back(w.data());
  argc = static_cast<int>(args.size());
  argv = args.data();

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--slow" && IntArg(argc, argv, &i, &opt.replyDelayMs)) continue;
    if (a == "--video-ms" && IntArg(argc, argv, &i, &opt.videoLogoMs)) continue;
    if (a == "--socket" && i + 1 < argc) {
      opt.controlSocket = argv[++i];
      continue;
    }
    if (a == "--silent")
      opt.silent = true;
    else if (a == "--no-ready")
      opt.noReady = true;
    else if (a == "--no-link-reset")
      opt.noLinkReset = true;
    else if (a == "--chain")
      chain = true;
    else if (a == "--verbose")
      opt.verbose = true;
    else {
      Usage();
      return 2;
    }
  }

  const std::string sock =
      opt.controlSocket.empty() ? avsim::DefaultSocketPath() : opt.controlSocket;
  if (chain) {
    std::string answer;
    if (avsim::ControlSend(sock, "chain", &answer) && answer == "ok\n")
      return 0; // the running instance carries on
    opt.chainStarted = true;
  }

  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  if (avsim::Start(opt) != 0) return 1;
  std::printf("[avserver-sim] serving (root %s)\n", sock.c_str());
  while (!gSignalled && !avsim::QuitRequested()) usleep(50 * 1000);
  avsim::Stop();
  return 0;
}
