/*
 * Runs one simulated camera for an end-to-end test and passes the test's actions on to it. Start
 * makes a sandbox, writes the board file, launches the application through simcam::SimCamera and,
 * if asked, waits until it is ready; Stop undoes this in reverse order. Between the two, most
 * calls go straight to cam_ and return false or an empty result while there is no camera. File
 * access works directly on the host files below root_, which is also where the log of shell
 * commands is read.
 */
#include "tests/support/harness.h"

#include "sim/pty.h"
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex_test {
namespace {

std::string Unescape(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    char c = line[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

} // namespace

// The constructor and destructor are defined here because the header only declares Sandbox, and
// unique_ptr needs the complete type to delete it.
SimCameraHarness::SimCameraHarness() = default;
SimCameraHarness::~SimCameraHarness() {
  Stop();
}

testing::AssertionResult SimCameraHarness::Fail(const std::string &why) const {
  auto r = testing::AssertionFailure() << why;
  // The console tail exists only while cam_ is set, so failures before the launch carry just the
  // reason.
  if (cam_) r << "\n---- console (last lines) of " << root_ << " ----\n" << ConsoleTail();
  return r;
}

testing::AssertionResult SimCameraHarness::Start(const CameraOptions &opt) {
  // Ends an earlier camera first, so Start can be called again on the same object.
  Stop();
  sandbox_ = std::make_unique<Sandbox>();
  if (!sandbox_->ok()) return Fail("cannot create a sandbox root");
  root_ = sandbox_->root();
  // The board file has to be in place before the application is launched further down.
  if (!opt.boardConf.empty() && !WriteFile("/sim/board.conf", opt.boardConf))
    return Fail("cannot write the board file");
  simcam::Options o;
  o.root = root_;
  o.appPath = std::string(KORVEX_BIN_DIR) + "/korvex";
  if (opt.withAvserver) o.avserverPath = std::string(KORVEX_BIN_DIR) + "/sim/korvex-avserver";
  // Checked before the launch, so a missing simulator is named at once and does not surface later
  // as a start-up timeout.
  if (opt.withAvserver && access(o.avserverPath.c_str(), X_OK) != 0)
    return Fail("the video-server simulator " + o.avserverPath + " is not built");
  cam_ = std::make_unique<simcam::SimCamera>();
  std::string error;
  if (!cam_->Start(o, &error)) {
    // The message is built before cam_ is reset, because Fail takes the console text from it.
    auto r = Fail("cannot start the simulated camera: " + error);
    cam_.reset();
    return r;
  }
  if (opt.waitReady) return WaitReady(opt.readyTimeoutMs);
  return testing::AssertionSuccess();
}

testing::AssertionResult SimCameraHarness::WaitReady(int timeoutMs) {
  if (!cam_) return Fail("the camera is not started");
  if (cam_->WaitReady(timeoutMs)) return testing::AssertionSuccess();
  // Tells an application that has ended from one that is merely slow, since both make the wait
  // fail.
  if (!cam_->Running())
    return Fail("the application ended (exit status " + std::to_string(cam_->ExitStatus()) +
                ") before its RS-232 receiver started");
  return Fail("the application's RS-232 receiver did not start within " +
              std::to_string(timeoutMs) + " ms (no \"" + std::string(simcam::kReadyLine) +
              "\" on the console)");
}

void SimCameraHarness::Stop() {
  // The processes must end before their root is removed. root_ keeps its text afterwards, so
  // HostPath still names the old place, where ReadFile finds nothing.
  if (cam_) cam_->Stop();
  cam_.reset();
  sandbox_.reset(); // removes the root
}

bool SimCameraHarness::Running() {
  return cam_ && cam_->Running();
}
int SimCameraHarness::ExitStatus() const {
  return cam_ ? cam_->ExitStatus() : -1;
}
const std::string &SimCameraHarness::Root() const {
  return root_;
}

std::string SimCameraHarness::HostPath(std::string_view boardPath) const {
  // Built from this object's own root_ and not through plat::Path, which follows the root set
  // last, so several harnesses can be used side by side.
  return root_ + std::string(boardPath);
}

std::vector<sim::Frame> SimCameraHarness::Rs232(const sim::Frame &frame, int timeoutMs) {
  if (!cam_) return {};
  return cam_->Rs232(frame, timeoutMs);
}

bool SimCameraHarness::WriteConsole(std::string_view bytes) {
  return cam_ && cam_->WriteConsole(bytes.data(), bytes.size());
}

bool SimCameraHarness::InjectFpga(const sim::Frame &frame) {
  return cam_ && cam_->Fpga().Send(frame);
}

bool SimCameraHarness::PressIr(uint8_t code, int holdMs, int repeatMs) {
  return cam_ && cam_->PressIr(code, holdMs, repeatMs);
}

bool SimCameraHarness::PressKey(std::string_view name, int holdMs) {
  const sim::PanelKey *k = sim::FindPanelKey(std::string(name));
  // An unknown name is a mistake in the test itself, so it is recorded as a failure besides
  // returning false.
  if (!k) ADD_FAILURE() << "no panel key named " << name;
  return cam_ && k && cam_->PressKey(*k, holdMs);
}

std::vector<sim::Frame> SimCameraHarness::FpgaReceived() const {
  return cam_ ? cam_->Fpga().Received() : std::vector<sim::Frame>{};
}

bool SimCameraHarness::WaitFpga(uint8_t cmd, int timeoutMs, size_t from, sim::Frame *out) const {
  return cam_ && cam_->Fpga().WaitFor(cmd, timeoutMs, from, out);
}

sim::FpgaModel &SimCameraHarness::Fpga() {
  // Returns a reference and so has no empty answer: call it only between a successful Start and
  // Stop.
  return cam_->Fpga();
}

std::string SimCameraHarness::Console() const {
  return cam_ ? cam_->Console() : "";
}

std::string SimCameraHarness::ConsoleTail(size_t lines) const {
  std::vector<std::string> all;
  std::istringstream in(Console());
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string out;
  // With 50 lines and a limit of 40 this starts at index 10; with fewer lines than the limit it
  // starts at 0.
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += all[i] + '\n';
  return out;
}

bool SimCameraHarness::WaitConsole(std::string_view text, int timeoutMs) {
  return cam_ && cam_->WaitConsole(text, timeoutMs);
}

std::vector<std::string> SimCameraHarness::Commands() const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile("/log/commands.log"));
  // The log holds one command per line with its line breaks escaped, so each line is split off
  // first and unescaped after.
  for (std::string line; std::getline(in, line);) out.push_back(Unescape(line));
  return out;
}

std::string SimCameraHarness::ReadFile(std::string_view boardPath) const {
  std::ifstream in(HostPath(boardPath), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool SimCameraHarness::WriteFile(std::string_view boardPath, std::string_view content) const {
  std::string path = HostPath(boardPath);
  auto slash = path.rfind('/');
  if (slash != std::string::npos && !sim::MakeDirs(path.substr(0, slash))) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing before the test of the stream makes a failed write show in the result, not get lost
  // in the destructor.
  return static_cast<bool>(out.flush());
}

} // namespace korvex_test
