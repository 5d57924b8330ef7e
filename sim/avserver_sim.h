// Video-server simulator: the peer of control/avserver.h on the simulated
// board. It serves the three System V queues (keys 74565, 14073, 1412201190)
// and the shared memory (12930021) of the real av_server.out, reads the
// contiguous-memory records the application passes by physical address
// (platform/cmem.h pool), answers every request with its reply type, keeps a
// small model of the state the application relies on, and sends the events
// (type 14 and 16) a real server would. A control channel (Unix socket,
// default ROOT/run/avserver.sock) lets tests and the board's prompt inject
// any event and change the options at run time.
//
// As a library it runs inside a test process (same IPC namespace as the code
// under test): Start() spawns its threads, Stop() ends them. The executable
// korvex-avserver (sim/avserver_main.cpp) wraps it.
//
// Start-up chain. The application sends request 200 (reply 24) before it
// starts "/opt/ipnc/system_server &", so the system side must already run:
// the board launcher starts korvex-avserver first (chainStarted = false).
// When ROOT/opt/ipnc/system_server (a copy or link of korvex-avserver) is run
// by the application it finds the running instance through the control
// socket, tells it "chain", and ends; the instance then sends event 201, waits
// for the application's one-way 201 (type 25), and sends the ready event 172.
// Without a running instance the system_server invocation serves itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avsim {

struct Options {
  int replyDelayMs = 0;          // slow: every reply and event is delayed by this
  bool silent = false;           // take requests, never answer, send no events
  bool noReady = false;          // never send the ready event 172
  bool noLinkReset = false;      // never send event 201 (172 follows the chain start)
  bool chainStarted = true;      // start-up events may go out once 200 was answered
  int startupEventDelayMs = 100; // from chain start / 200 to event 201 (or 172)
  int videoLogoMs = 300;         // how long a video logo (or a missing file) plays
  std::string controlSocket;     // "" = ROOT/run/avserver.sock; "-" = no socket
  bool verbose = false;          // print every request received
};

// Opens the queues and shared memory, maps the CMEM pool, starts the server
// threads and the control channel. 0, or -1 (message printed).
int Start(const Options &options);
// Stops every thread and closes the control socket. Safe when not started.
void Stop();
bool Running();

// ---- What the application sent -------------------------------------------------

enum class Queue { Main, System, Capture };

struct Request {
  Queue queue;
  long type; // message type as received
  int32_t command;
  int32_t replyType;
  int32_t words[21];           // main queue: record bytes 4..87 as words; others: their body words
  std::vector<uint8_t> record; // bytes of the CMEM record passed by physical address
  bool recordOk = false;       // the physical address and size resolved
};

std::vector<Request> Requests();
void ClearRequests();
// Waits until a request with this command (on this queue) has arrived since
// the last ClearRequests; fills *out. false on time-out.
bool WaitRequest(Queue queue, int32_t command, int timeoutMs, Request *out = nullptr);

// ---- Model state ------------------------------------------------------------------------

struct Model {
  bool handshake200 = false; // request 200 answered
  bool chain = false;        // video-server chain started
  bool sent201 = false, acked201 = false, sent172 = false;
  int32_t state100[2] = {-1, -1}; // last request 100 (p1, p2)
  int32_t outputResolution = -1;  // from the grid record of request 111
  int logoKind = -1;              // 0 power-on, 1 power-off, -1 none
  bool logoStill = false, logoShowing = false;
  int32_t logoSource = -1;
  int logosShown = 0; // completed logo displays
  bool aviPlaying = false;
  int32_t sys294 = -1; // last system request 294 value
  int sysResets = 0;   // 296 and 310 received
  int32_t captureAction = 0;
  double captureTimeMs = 0, captureIntervalMs = 0;
  bool recording = false;
  int picturesTaken = 0;
  int32_t freeze = 0;                                 // request 75
  int badPixelTables = 0;                             // request 185 records received
  uint8_t zoomIndicator = 0;                          // shared memory byte 3789
  uint32_t ip = 0, mask = 0, gateway = 0, dhcpOn = 0; // shared memory words
};
Model State();

// ---- Events and options at run time ----------------------------------------------------------

// Sends an event record of type 14 or 16 (or any type) with the command,
// result and values at record bytes 16, 20, 24, ... (honours the slow option,
// not the silent one: injected events always go out).
int SendEvent(long type, int32_t command, int32_t result = 0,
              const std::vector<int32_t> &values = {});
// Marks the video-server chain as started (what "/opt/ipnc/system_server &"
// does); the start-up events follow.
void StartChain();
// Changes replyDelayMs, silent, noReady, noLinkReset, videoLogoMs, verbose.
void SetOptions(const Options &options);
Options CurrentOptions();

// One control-channel command line, as the socket takes it; returns the
// answer text ("ok\n", "error: ...\n", or data lines). See ControlHelp().
std::string Control(const std::string &line);
std::string ControlHelp();
// True once the control command "quit" was given (the executable then ends).
bool QuitRequested();

// Client side: sends one line to the control socket at path and returns the
// answer; false when no server listens there.
bool ControlSend(const std::string &socketPath, const std::string &line, std::string *answer);
// Default socket path under the current sandbox root.
std::string DefaultSocketPath();

} // namespace avsim
