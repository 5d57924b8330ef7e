// Video-server simulator: the control channel (one text line per connection
// on a Unix socket) and its command interpreter.
#include "control/avserver.h"
#include "platform/paths.h"
#include "sim/avserver_sim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace avsim {

void StartControlChannel(const std::string &path);
void StopControlChannel();

namespace {

// Host and web commands the server passes on as type-14 events.
struct HostCommand {
  const char *name;
  int32_t event;
  const char *what;
};
// Control searches this table by exact name and ControlHelp prints it, so a new row is enough to
// add a command to both.
constexpr HostCommand kHostCommands[] = {
    {"autotune", 133, "Auto Tune"},
    {"power-on", 134, "power on"},
    {"power-off", 135, "power off"},
    {"zoom", 136, "zoom to position V (0..32)"},
    {"brightness", 137, "brightness V"},
    {"rotate", 138, "next rotation"},
    {"record", 139, "start/stop recording"},
    {"capture", 141, "capture a picture"},
    {"lamp", 142, "next lamp state"},
    {"slideshow", 143, "start/stop slide show"},
    {"freeze", 145, "freeze"},
    {"unfreeze", 146, "release freeze"},
    {"save", 147, "save settings"},
    {"autofocus", 182, "auto focus"},
    {"autoexposure", 187, "auto exposure"},
    {"phototext", 188, "next photo/text mode"},
    {"imagemode", 189, "next image mode"},
    {"thumbnails", 190, "open thumbnails"},
    {"enter", 191, "menu Enter"},
    {"right", 192, "menu Right"},
    {"left", 193, "menu Left"},
    {"up", 194, "menu Up"},
    {"down", 195, "menu Down"},
    {"leave-playback", 196, "leave playback"},
    {"loading-start", 197, "loading window on"},
    {"loading-stop", 198, "loading window off"},
    {"web-firmware", 205, "firmware update from the web package"},
    {"web-upgrade", 206, "web upgrade started"},
    {"medium-changed", 207, "storage medium changed"},
};

// Accepts what strtoll takes in base 0: "0x10" is 16 and "010" is octal 8. The upper limit is the
// unsigned 32-bit maximum, so bit patterns can be given in hex: "0xFFFFFFFF" is stored as -1. On
// failure *out is left untouched.
bool ParseInt(const std::string &s, int32_t *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A start index past the last word is valid and yields no values, which is how commands without V
// arguments pass.
bool ParseInts(const std::vector<std::string> &w, size_t from, std::vector<int32_t> *out) {
  for (size_t i = from; i < w.size(); ++i) {
    int32_t v;
    if (!ParseInt(w[i], &v)) return false;
    out->push_back(v);
  }
  return true;
}

const char *QueueName(Queue q) {
  switch (q) {
  case Queue::Main:
    return "main";
  case Queue::System:
    return "system";
  case Queue::Capture:
    return "capture";
  }
  return "?";
}

std::string StateText() {
  // Works on a local copy, so the text is put together from one snapshot of the state.
  Model m = State();
  std::ostringstream o;
  o << "handshake200=" << m.handshake200 << "\nchain=" << m.chain << "\nsent201=" << m.sent201
    << "\nacked201=" << m.acked201 << "\nsent172=" << m.sent172 << "\nstate100=" << m.state100[0]
    << "," << m.state100[1] << "\noutputResolution=" << m.outputResolution
    << "\nlogoKind=" << m.logoKind << "\nlogoStill=" << m.logoStill
    << "\nlogoShowing=" << m.logoShowing << "\nlogoSource=" << m.logoSource
    << "\nlogosShown=" << m.logosShown << "\naviPlaying=" << m.aviPlaying << "\nsys294=" << m.sys294
    << "\nsysResets=" << m.sysResets << "\ncaptureAction=" << m.captureAction
    << "\nrecording=" << m.recording << "\npicturesTaken=" << m.picturesTaken
    << "\nfreeze=" << m.freeze << "\nbadPixelTables=" << m.badPixelTables
    << "\nzoomIndicator=" << int(m.zoomIndicator) << "\nip=0x" << std::hex << m.ip << "\nmask=0x"
    << m.mask << "\ngateway=0x" << m.gateway << std::dec << "\ndhcpOn=" << m.dhcpOn << "\n";
  return o.str();
}

std::string RequestsText(size_t last) {
  auto reqs = Requests();
  // With 50 requests and last = 20 the listing starts at index 30; with fewer than 20 it starts at
  // 0.
  size_t from = reqs.size() > last ? reqs.size() - last : 0;
  std::ostringstream o;
  for (size_t i = from; i < reqs.size(); ++i) {
    const Request &r = reqs[i];
    o << QueueName(r.queue) << " type=" << r.type << " cmd=" << r.command
      << " reply=" << r.replyType;
    // Which words are printed depends on the queue. The recordOk branch is reached only when the
    // queue is neither System nor Capture, and it restores decimal output because std::hex would
    // otherwise stick for the following lines.
    if (r.queue == Queue::System)
      o << " value=" << r.words[1];
    else if (r.queue == Queue::Capture)
      o << " arg=" << r.words[2];
    else if (r.recordOk)
      o << " phys=0x" << std::hex << static_cast<uint32_t>(r.words[3]) << std::dec
        << " record=" << r.record.size();
    else
      o << " v1=" << r.words[3] << " v2=" << r.words[4];
    o << "\n";
  }
  return o.str();
}

// Changes only the Options passed in; Control applies them afterwards with SetOptions. Negative
// delays become 0, the switches take any non-zero value as on, and an unknown name returns false
// with *o unchanged.
bool SetOption(const std::string &name, int32_t v, Options *o) {
  if (name == "slow")
    o->replyDelayMs = v < 0 ? 0 : v;
  else if (name == "silent")
    o->silent = v != 0;
  else if (name == "noready")
    o->noReady = v != 0;
  else if (name == "nolinkreset")
    o->noLinkReset = v != 0;
  else if (name == "videologo")
    o->videoLogoMs = v < 0 ? 0 : v;
  else if (name == "verbose")
    o->verbose = v != 0;
  else
    return false;
  return true;
}

// Set by the "quit" command on the control thread and read through QuitRequested, hence atomic.
// StartControlChannel clears it.
std::atomic<bool> gQuit{false};

} // namespace

bool QuitRequested() {
  return gQuit.load();
}

std::string ControlHelp() {
  std::ostringstream o;
  o << "event CMD [RESULT [V1 V2 ...]]   type-14 event (values at record bytes 16, 20, ...)\n"
       "bright CMD [RESULT [V1 ...]]     type-16 event\n"
       "send TYPE CMD [RESULT [V1 ...]]  record of any type on the main queue\n"
       "usb attach|remove                USB disk event 120 (value 1 / 0)\n"
       "storage N                        storage event 121 with value N\n"
       "host NAME [V]                    host command (see below)\n"
       "chain                            the video-server chain was started\n"
       "ready | linkreset                send event 172 / 201 now\n"
       "set slow MS | silent 0|1 | noready 0|1 | nolinkreset 0|1 | videologo MS | verbose 0|1\n"
       "state | requests [N] | clear | options | quit | help\n"
       "host commands:";
  for (const auto &h : kHostCommands) o << " " << h.name << "(" << h.event << ")";
  o << "\n";
  return o.str();
}

// Runs one command line and returns the whole reply: optional data followed by the line "ok", or a
// single line starting with "error:". Words are split at white space, so extra blanks or a
// trailing carriage return do no harm.
std::string Control(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  if (w.empty()) return "error: empty command\n";
  const std::string &c = w[0];
  auto ok = [](const std::string &data = {}) { return data + "ok\n"; };

  if (c == "help") return ok(ControlHelp());
  if (c == "event" || c == "bright" || c == "send") {
    // Index of the CMD word: 1 for "event" and "bright", 2 for "send", whose word 1 is the type.
    size_t at = 1;
    int32_t type = c == "event" ? int32_t(AV_TYPE_EVENT) : int32_t(AV_TYPE_BRIGHT);
    if (c == "send") {
      if (w.size() < 2 || !ParseInt(w[1], &type) || type <= 0)
        return "error: send TYPE CMD [RESULT [V...]]\n";
      at = 2;
    }
    int32_t cmd = 0, result = 0;
    std::vector<int32_t> values;
    // The size checks come before the indexing they protect. "event 121 0 3" gives cmd 121, result
    // 0 and values {3}; "event 121" leaves result 0 and values empty.
    if (w.size() <= at || !ParseInt(w[at], &cmd) ||
        (w.size() > at + 1 && !ParseInt(w[at + 1], &result)) || !ParseInts(w, at + 2, &values))
      return "error: bad numbers\n";
    if (values.size() > 18) return "error: at most 18 values\n";
    return SendEvent(type, cmd, result, values) == 0 ? ok() : "error: server not running\n";
  }
  if (c == "usb") {
    if (w.size() != 2 || (w[1] != "attach" && w[1] != "remove"))
      return "error: usb attach|remove\n";
    return SendEvent(AV_TYPE_EVENT, 120, 0, {w[1] == "attach" ? 1 : 0}) == 0
               ? ok()
               : "error: server not running\n";
  }
  if (c == "storage") {
    int32_t v;
    if (w.size() != 2 || !ParseInt(w[1], &v)) return "error: storage N\n";
    return SendEvent(AV_TYPE_EVENT, 121, 0, {v}) == 0 ? ok() : "error: server not running\n";
  }
  if (c == "host") {
    if (w.size() < 2 || w.size() > 3) return "error: host NAME [V]\n";
    // Sent as the event's value even when V is omitted.
    int32_t v = 0;
    if (w.size() == 3 && !ParseInt(w[2], &v)) return "error: bad value\n";
    for (const auto &h : kHostCommands)
      if (w[1] == h.name)
        return SendEvent(AV_TYPE_EVENT, h.event, 0, {v}) == 0 ? ok()
                                                              : "error: server not running\n";
    return "error: unknown host command " + w[1] + "\n";
  }
  if (c == "chain") {
    StartChain();
    return ok();
  }
  if (c == "ready" || c == "linkreset")
    return SendEvent(AV_TYPE_EVENT, c == "ready" ? 172 : 201) == 0 ? ok()
                                                                   : "error: server not running\n";
  if (c == "set") {
    int32_t v;
    // A copy is edited and stored only after the whole line has proved valid, so a rejected "set"
    // changes nothing. The order in the condition matters too: ParseInt must fill v before
    // SetOption uses it.
    Options o = CurrentOptions();
    if (w.size() != 3 || !ParseInt(w[2], &v) || !SetOption(w[1], v, &o))
      return "error: set slow|silent|noready|nolinkreset|videologo|verbose VALUE\n";
    SetOptions(o);
    return ok();
  }
  if (c == "options") {
    Options o = CurrentOptions();
    std::ostringstream s;
    s << "slow=" << o.replyDelayMs << "\nsilent=" << o.silent << "\nnoready=" << o.noReady
      << "\nnolinkreset=" << o.noLinkReset << "\nvideologo=" << o.videoLogoMs << "\n";
    return ok(s.str());
  }
  if (c == "state") return ok(StateText());
  if (c == "requests") {
    // Number of requests listed when N is not given; "requests 0" is accepted and answers just
    // "ok".
    int32_t n = 20;
    if (w.size() == 2 && (!ParseInt(w[1], &n) || n < 0)) return "error: requests [N]\n";
    return ok(RequestsText(static_cast<size_t>(n)));
  }
  if (c == "clear") {
    ClearRequests();
    return ok();
  }
  if (c == "quit") {
    // Only raises the flag: the control thread goes on serving, so this reply still reaches the
    // client.
    gQuit = true;
    return ok();
  }
  return "error: unknown command " + c + " (try help)\n";
}

// ---- Socket ------------------------------------------------------------------------------------

namespace {

std::thread gCtlThread;
// Tells ControlThread to leave its loop; separate from gQuit, which does not end the thread.
std::atomic<bool> gCtlStop{false};
// -1 while the channel is not running; StopControlChannel relies on this to do nothing then.
int gListen = -1;
std::string gSocketPath;

// False when the path does not fit into sun_path together with its terminating zero, which is why
// the test is >= and the copy takes size() + 1 bytes.
bool FillAddr(const std::string &path, sockaddr_un *a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Handles one connection: reads a line, runs it through Control and writes the reply. The caller
// closes fd.
void Serve(int fd) {
  std::string line;
  char buf[256];
  // Reading ends at a newline, at 4096 bytes or more, on end of input or error, or after 2 seconds
  // without data. What has arrived by then is run even without a newline; nothing at all gets the
  // "empty command" reply.
  while (line.size() < 4096 && line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  // Drops the newline and whatever follows it, so one connection runs one command.
  if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
  std::string answer = Control(line);
  // write may take only part of a long reply, so the loop continues from off.
  for (size_t off = 0; off < answer.size();) {
    ssize_t n = write(fd, answer.data() + off, answer.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

// Serves clients one after another; others wait in the listen backlog meanwhile.
void ControlThread() {
  while (!gCtlStop.load()) {
    pollfd p{gListen, POLLIN, 0};
    // The 100 ms limit lets an idle thread notice gCtlStop without a client having to connect.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept(gListen, nullptr, nullptr);
    if (fd < 0) continue;
    Serve(fd);
    close(fd);
  }
}

// Creates the missing directories above path from the top down: for "/a/b/s.sock" first "/a", then
// "/a/b". The recursion ends at the root or at a name without a slash. mkdir results are ignored
// because existing directories are normal; if one is really missing, bind reports it.
void MakeParent(const std::string &path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = path.substr(0, slash);
  MakeParent(dir);
  mkdir(dir.c_str(), 0755);
}

} // namespace

std::string DefaultSocketPath() {
  return plat::Path("/run/avserver.sock");
}

// After an earlier successful start, call StopControlChannel before calling this again: assigning
// to a std::thread that is still joinable terminates the process.
void StartControlChannel(const std::string &path) {
  sockaddr_un a;
  if (!FillAddr(path, &a)) {
    std::printf("[avserver-sim] control socket path too long: %s\n", path.c_str());
    return;
  }
  MakeParent(path);
  // bind fails if the name exists, so a socket file left by an earlier run has to go first.
  unlink(path.c_str());
  gListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (gListen < 0 || bind(gListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      listen(gListen, 8) != 0) {
    // Printed before close, which could overwrite errno.
    std::printf("[avserver-sim] control socket %s: %s\n", path.c_str(), std::strerror(errno));
    if (gListen >= 0) close(gListen);
    gListen = -1;
    return;
  }
  gSocketPath = path;
  // Must be reset before the thread starts: after an earlier stop it is still true and the new
  // loop would end at once.
  gCtlStop = false;
  gQuit = false;
  gCtlThread = std::thread(ControlThread);
}

// Must not run on the control thread, which cannot join itself. A client being served delays the
// return until Serve is done.
void StopControlChannel() {
  if (gListen < 0) return;
  gCtlStop = true;
  if (gCtlThread.joinable()) gCtlThread.join();
  // Closed only after the join, since the thread polls and accepts on this descriptor.
  close(gListen);
  gListen = -1;
  unlink(gSocketPath.c_str());
  gSocketPath.clear();
}

// Client side of the channel. True means the line was sent and reading the reply ended, not that
// the command succeeded: the caller has to look for "error:" in *answer. Blocks until the server
// closes the connection.
bool ControlSend(const std::string &socketPath, const std::string &line, std::string *answer) {
  sockaddr_un a;
  if (!FillAddr(socketPath, &a)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  // The newline lets Serve run the command at once instead of waiting out its 2 seconds.
  std::string out = line + "\n";
  if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
    close(fd);
    return false;
  }
  std::string got;
  char buf[512];
  // The reply carries no length; the server's close marks its end.
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (answer) *answer = got;
  return true;
}

} // namespace avsim
