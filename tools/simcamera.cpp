/*
 * Runs one simulated camera as a child process tree and carries bytes between it and the caller.
 * Start locks and fills the root, opens the board models and ptys, starts the reader thread, then
 * forks a keeper, which forks an init, which forks the simulator and the application. The reader
 * thread turns pty bytes into console text and reply frames under lock_ and wakes the waiting
 * calls through changed_. The end of the application travels back as an exit code from init to
 * keeper to Reap. Stop undoes everything in an order that lets the thread finish before its
 * descriptors close.
 */
#include "tools/simcamera.h"

#include "platform/isolation.h"
#include "platform/sim/board_config.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simcam {
namespace {

using Clock = std::chrono::steady_clock;

// PrepareRoot writes this file into a root that lacks it; with `fresh`, a non-empty folder is
// wiped only if it holds it.
constexpr const char *kRootMarker = ".korvex-sim-root";
// Past this size OnConsoleBytes cuts the text to its newest half, so trimming is rare; the cut
// part remains in console.log only.
constexpr size_t kConsoleKeep = 8u << 20; // console text kept in memory

// Folders of a fresh root: the camera's mount points and the board's own.
constexpr const char *kRootDirs[] = {
    "dev/tts",
    "mnt/nand",
    "mnt/disk",
    "mnt/nanddisk/disk",
    "mnt/usbdisk/disk",
    "opt/ipnc",
    "opt/FPGA",
    "proc",
    "sys",
    "tmp",
    "log",
    "sim",
    "run",
};

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string Dirname(const std::string &p) {
  auto s = p.rfind('/');
  if (s == std::string::npos) return ".";
  return s == 0 ? "/" : p.substr(0, s);
}

// The regular-file test matters because a searchable folder also passes access with X_OK.
bool IsExecutable(const std::string &p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// Callback for nftw: a non-zero result stops the walk and becomes the result EmptyDir checks.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *ftw) {
  if (ftw->level == 0) return 0; // keep the root itself
  return remove(path) == 0 ? 0 : -1;
}

// Empties `dir` without following any link in it.
bool EmptyDir(const std::string &dir) {
  // FTW_DEPTH visits a folder after its contents, so remove finds it empty; FTW_PHYS reports a
  // link itself instead of its target.
  return nftw(dir.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS) == 0;
}

bool DirIsEmpty(const std::string &dir) {
  bool empty = true;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) {
        empty = false;
        break;
      }
    }
    closedir(d);
  }
  return empty;
}

// Leaves *out untouched when the file cannot be opened; an empty file is a success with an empty
// string.
bool ReadFile(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// Writes a neighbour file and renames it over the target, so a reader sees the old content or the
// whole new one. A short write counts as failure and removes the ".new" file.
bool WriteFileAtomic(const std::string &path, const std::string &content, mode_t mode) {
  std::string tmp = path + ".new";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // open's mode is cut by the umask and ignored if the ".new" file already existed, so it is set
  // again. `ok` stands last so that fchmod and close run even after a failed write.
  ok = fchmod(fd, mode) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Reads errno at the time of the call, so call it directly after the failing step.
std::string Errno(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// What the camera's processes are started with (prepared before fork).
struct Launch {
  // Becomes streams 0, 1 and 2 of the application, and the controlling terminal of the keeper's
  // session.
  int consoleSlave;
  int errFd; // the application's exec failure (errno) goes here
  // Taken before the fork, so the keeper can tell whether its parent is still the launcher.
  pid_t launcher;
  std::string app, avserver, avserverLog, avserverSocket, root;
};

// Sends the raw int; SpawnApp reads exactly that size and takes it as a failed start.
void ReportErrno(int fd) {
  int e = errno;
  (void)!write(fd, &e, sizeof e);
}

// In a freshly forked child: standard streams, environment, working
// directory, then the program. Never returns.
[[noreturn]] void ExecIn(const Launch &l, const std::string &path, const char *argv0, int in,
                         int out, int err, bool reportFailure) {
  // A fork clears this setting, so keeper, init and each program set it for themselves; it lasts
  // through a normal exec.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The blocked set from RunKeeper would survive exec, and the program would then never receive
  // SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec, so whatever the launcher ignored is put back to
  // default.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
  // The duplicates have no close-on-exec flag, so the three streams stay open in the new program.
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  setenv("KORVEX_ROOT", l.root.c_str(), 1);
  if (chdir(l.root.c_str()) == 0) {
    char *argv[] = {const_cast<char *>(argv0), nullptr};
    execv(path.c_str(), argv);
  }
  // Reached when chdir or execv failed; a successful execv does not return.
  if (reportFailure) ReportErrno(l.errFd);
  _exit(127);
}

// Shell convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Process 1 of the camera's PID namespace (a plain child where the host has
// none): starts the video-server simulator's system side, then the
// application, reaps every orphan, and ends with the application. Its end
// ends the namespace and so every process in it. SIGTERM, SIGINT, SIGHUP are
// passed on to the application and the simulator.
[[noreturn]] void RunInit(const Launch &l, const sigset_t &stopSet) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  pid_t av = -1;
  if (!l.avserver.empty()) {
    int log = open(l.avserverLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    av = fork();
    // Reports no failure: the application is started even if the simulator cannot run.
    if (av == 0) ExecIn(l, l.avserver, "korvex-avserver", null, log, log, false);
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    // The application's "/opt/ipnc/system_server" finds it by its socket.
    for (int i = 0; av > 0 && i < 150 && access(l.avserverSocket.c_str(), F_OK) != 0; ++i) {
      // A simulator that died early sets av to -1, which ends the wait at once. Otherwise the wait
      // lasts at most about 150 x 20 ms = 3 s, then the application starts anyway.
      if (waitpid(av, nullptr, WNOHANG) == av) av = -1;
      usleep(20000);
    }
  }
  pid_t app = fork();
  if (app == 0)
    ExecIn(l, l.app, l.app.c_str(), l.consoleSlave, l.consoleSlave, l.consoleSlave, true);
  if (app < 0) {
    ReportErrno(l.errFd);
    _exit(127);
  }
  // The launcher reads until every write end is closed. With this copy gone, the application's
  // successful exec closes its own and the launcher sees end of file.
  close(l.errFd);
  for (;;) {
    siginfo_t info{};
    // These signals were blocked before the fork, so one that arrived earlier is still pending and
    // is picked up here.
    int sig = sigwaitinfo(&stopSet, &info);
    if (sig == SIGCHLD) {
      int status = 0;
      pid_t r;
      // Several child deaths can merge into one SIGCHLD, so collect until nobody is left.
      while ((r = waitpid(-1, &status, WNOHANG)) > 0) {
        // Forget the pid once reaped: the number may be given to another process, which must not
        // get the SIGTERM.
        if (r == av) av = -1;
        if (r == app) {
          if (av > 0) kill(av, SIGTERM);
          _exit(ExitCode(status));
        }
      }
    } else if (sig > 0) {
      // Whichever stop signal came in, it is passed on as SIGTERM. The loop then goes on until the
      // application has really ended.
      kill(app, SIGTERM);
      if (av > 0) kill(av, SIGTERM);
    }
  }
}

// The keeper: the launcher's child, leader of the camera's session with the
// console as its terminal. It gives the camera a private IPC namespace (and,
// where the host allows, a PID namespace), starts its init, and ends with it.
[[noreturn]] void RunKeeper(const Launch &l) {
  // Keep only what the camera needs: the launcher's ptys, sockets and the
  // root lock stay with the launcher.
  long maxFd = sysconf(_SC_OPEN_MAX);
  // sysconf returns -1 when there is no fixed limit, and a huge limit would make the closing loop
  // slow.
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  for (int fd = 3; fd < maxFd; ++fd)
    if (fd != l.consoleSlave && fd != l.errFd) close(fd);
  // Makes the keeper leader of a new session and process group whose id is its pid; Stop and Reap
  // signal the whole camera through that group.
  setsid();
  // Only a session leader without a terminal can take one, so this must follow setsid.
  ioctl(l.consoleSlave, TIOCSCTTY, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the launcher died before the prctl above, no death signal will come; the changed parent pid
  // reveals it.
  if (getppid() != l.launcher) _exit(127);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
  // Blocked before the fork so that init inherits the mask and neither process loses a signal
  // before its sigwaitinfo loop.
  sigprocmask(SIG_BLOCK, &set, nullptr);

  plat::IsolateIpc();
  unshare(CLONE_NEWPID); // where refused, the launcher's group signals do the job
  // unshare leaves the keeper in the old PID namespace; its next child, this one, becomes process
  // 1 of the new one.
  pid_t init = fork();
  if (init < 0) {
    ReportErrno(l.errFd);
    _exit(127);
  }
  if (init == 0) RunInit(l, set);
  // The keeper's copy would also hold back the end of file that SpawnApp waits for.
  close(l.errFd);
  for (;;) {
    siginfo_t info{};
    int sig = sigwaitinfo(&set, &info);
    if (sig == SIGCHLD) {
      int status = 0;
      if (waitpid(init, &status, WNOHANG) == init) _exit(ExitCode(status));
    } else if (sig > 0) {
      kill(init, SIGTERM);
    }
  }
}

} // namespace

// The first match wins. For a program in /b/tools the order is /b/tools, /b, /b/sim, /b/tools
// again, then /b/tools/sim.
std::string FindBuildExecutable(const std::string &name) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink adds no terminator; one byte of buf was held back for it.
  buf[n] = 0;
  std::string here = Dirname(buf);
  std::string up = Dirname(here);
  for (const std::string &dir : {here, up, up + "/sim", up + "/tools", here + "/sim"}) {
    std::string p = dir + "/" + name;
    if (IsExecutable(p)) return p;
  }
  return "";
}

// Copies the files the camera ships with (default logos, ...) into the root,
// leaving every file that is already there as it is: the root is the
// camera's flash and keeps what was changed on it.
static bool InstallShippedFiles(const std::string &from, const std::string &to, std::string *error) {
  DIR *dir = opendir(from.c_str());
  if (dir == nullptr) return true; // nothing shipped from here
  bool ok = true;
  while (dirent *e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string src = from + "/" + name;
    std::string dst = to + "/" + name;
    struct stat st {};
    // lstat shows a link as a link, which is neither folder nor regular file below, so links are
    // not copied.
    if (lstat(src.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!sim::MakeDirs(dst)) {
        *error = Errno("cannot create " + dst);
        ok = false;
        break;
      }
      if (!InstallShippedFiles(src, dst, error)) {
        ok = false;
        break;
      }
    } else if (S_ISREG(st.st_mode) && access(dst.c_str(), F_OK) != 0) {
      std::string content;
      if (!ReadFile(src, &content) || !WriteFileAtomic(dst, content, st.st_mode & 0777)) {
        *error = Errno("cannot install " + dst);
        ok = false;
        break;
      }
    }
  }
  closedir(dir);
  return ok;
}

// The order counts: the wipe comes before anything is created, and the default board file is
// written before the shipped files, which skip names that exist. Apart from the video-server copy,
// existing files are kept, so a second run without `fresh` changes little.
bool PrepareRoot(const Options &opt, std::string *error) {
  if (opt.root.empty() || opt.root == "/") {
    *error = "invalid root directory '" + opt.root + "'";
    return false;
  }
  if (!sim::MakeDirs(opt.root)) {
    *error = Errno("cannot create the root " + opt.root);
    return false;
  }
  std::string marker = opt.root + "/" + kRootMarker;
  if (opt.fresh) {
    // Refuse to wipe a folder that is not a simulated camera's root.
    if (access(marker.c_str(), F_OK) != 0 && !DirIsEmpty(opt.root)) {
      *error = opt.root + " is not empty and not a simulated camera root (no " + kRootMarker +
               "): refusing to empty it";
      return false;
    }
    if (!EmptyDir(opt.root)) {
      *error = Errno("cannot empty " + opt.root);
      return false;
    }
  }
  for (const char *d : kRootDirs) {
    if (!sim::MakeDirs(opt.root + "/" + d)) {
      *error = Errno(std::string("cannot create ") + opt.root + "/" + d);
      return false;
    }
  }
  if (access(marker.c_str(), F_OK) != 0 &&
      !WriteFileAtomic(marker, "Root of a simulated Korvex camera (korvex-sim).\n", 0644)) {
    *error = Errno("cannot write " + marker);
    return false;
  }
  std::string board = opt.root + "/sim/board.conf";
  if (access(board.c_str(), F_OK) != 0 &&
      !WriteFileAtomic(board, plat::sim::DefaultBoardConfigText(), 0644)) {
    *error = Errno("cannot write " + board);
    return false;
  }
  if (!opt.rootfsDir.empty() && !InstallShippedFiles(opt.rootfsDir, opt.root, error))
    return false;
  // The PWM driver's device node: the simulated driver records its requests in it.
  std::string pwm = opt.root + "/dev/davinci_pwm0";
  if (access(pwm.c_str(), F_OK) != 0 && !WriteFileAtomic(pwm, "", 0644)) {
    *error = Errno("cannot create " + pwm);
    return false;
  }
  // Unlike the other files this copy is replaced at each start, so it follows a rebuilt simulator.
  // A missing simulator is no error.
  if (!opt.avserverPath.empty() && IsExecutable(opt.avserverPath)) {
    std::string image;
    if (!ReadFile(opt.avserverPath, &image) ||
        !WriteFileAtomic(opt.root + "/opt/ipnc/system_server", image, 0755)) {
      *error = Errno("cannot install the video-server simulator from " + opt.avserverPath);
      return false;
    }
  }
  return true;
}

// A std::thread destroyed while still joinable terminates the program, so the reader must be
// joined first.
SimCamera::~SimCamera() {
  Stop();
}

// Once the root is locked, each failure goes through Stop, which copes with a half-started camera
// because unused descriptors are -1 and the thread is checked.
bool SimCamera::Start(const Options &opt, std::string *error) {
  // Must run before opt_ is replaced: Stop removes the device links under the old root.
  Stop();
  opt_ = opt;
  if (!IsExecutable(opt_.appPath)) {
    *error = "application executable not found: '" + opt_.appPath + "'";
    return false;
  }
  // One camera per root: the root folder itself is locked while it runs.
  if (opt_.root.empty() || !sim::MakeDirs(opt_.root)) {
    *error = Errno("cannot create the root '" + opt_.root + "'");
    return false;
  }
  // The lock belongs to this open descriptor and vanishes with it, even if the launcher crashes.
  // That is why the keeper closes its inherited copy.
  rootLock_ = open(opt_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootLock_ < 0 || flock(rootLock_, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "another simulated camera is running on " + opt_.root
                                  : Errno("cannot lock the root " + opt_.root);
    if (rootLock_ >= 0) close(rootLock_);
    // Stop treats a valid rootLock_ as ownership of the device links; resetting it keeps the links
    // of the camera that holds the lock.
    rootLock_ = -1;
    return false;
  }
  if (!PrepareRoot(opt_, error)) {
    Stop();
    return false;
  }
  // The children change into the root, so a relative path would no longer lead to the right place
  // there.
  char real[PATH_MAX];
  if (!realpath(opt_.root.c_str(), real)) {
    *error = Errno("cannot resolve " + opt_.root);
    Stop();
    return false;
  }
  opt_.root = real;

  std::string boardText;
  plat::sim::BoardSettings board;
  ReadFile(opt_.root + "/sim/board.conf", &boardText);
  std::string boardError;
  if (!plat::sim::ParseBoardConfig(boardText, &board, &boardError)) {
    *error = opt_.root + "/sim/board.conf: " + boardError;
    Stop();
    return false;
  }
  sim::FpgaIdentity id;
  char digits[8];
  // Gives three ASCII digits: version 7 becomes "007", 1234 becomes "234".
  std::snprintf(digits, sizeof digits, "%03d", board.fpgaVersion % 1000);
  id.version = {static_cast<uint8_t>(digits[0]), static_cast<uint8_t>(digits[1]),
                static_cast<uint8_t>(digits[2])};
  id.switchByte = board.fpgaSwitch;

  {
    std::lock_guard<std::mutex> lk(lock_);
    consoleText_.clear();
    scanFrom_ = 0;
    ready_ = false;
    replies_.clear();
    collecting_ = false;
    windowLen_ = 0;
    exitStatus_ = -1;
  }
  std::string logDir = opt_.root + "/log";
  // The logs of this run start empty.
  unlink((logDir + "/fpga.log").c_str());
  if (!fpga_.Start(opt_.root + "/dev/tts/0", logDir + "/fpga.log", id) || !console_.Open(1, 0) ||
      !reply_.Open() || !reply_.LinkSlave(opt_.root + "/dev/kvxtty") ||
      pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = Errno("cannot set up the board's pseudo-terminals");
    Stop();
    return false;
  }
  consoleLogFd_ =
      open((logDir + "/console.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Started before the application so its first output is read, and after wake_ and consoleLogFd_
  // are set, since the thread reads both without a lock.
  reader_ = std::thread([this] { ReaderLoop(); });
  if (!SpawnApp(error)) {
    Stop();
    return false;
  }
  return true;
}

// Learns the outcome of an exec two forks away through a close-on-exec pipe: an errno value means
// failure, end of file means the write ends are gone.
bool SimCamera::SpawnApp(std::string *error) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    *error = Errno("pipe");
    return false;
  }
  Launch l;
  l.consoleSlave = console_.Slave();
  l.errFd = errPipe[1];
  l.launcher = getpid();
  l.app = opt_.appPath;
  if (!opt_.avserverPath.empty() && IsExecutable(opt_.avserverPath)) l.avserver = opt_.avserverPath;
  l.avserverLog = opt_.root + "/log/avserver.log";
  l.avserverSocket = opt_.root + "/run/avserver.sock";
  l.root = opt_.root;
  // RunInit waits for this path to exist, so an old socket would end that wait too early.
  unlink(l.avserverSocket.c_str()); // left over from a camera that was killed
  pid_t pid = fork();
  if (pid < 0) {
    *error = Errno("fork");
    close(errPipe[0]);
    close(errPipe[1]);
    return false;
  }
  if (pid == 0) {
    close(errPipe[0]);
    RunKeeper(l);
  }
  // With its own write end open, the launcher's read below would never see end of file.
  close(errPipe[1]);
  {
    std::lock_guard<std::mutex> lk(reapLock_);
    keeper_ = pid;
  }
  int childErrno = 0;
  ssize_t n;
  do {
    n = read(errPipe[0], &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  // With ENOENT, for example, four bytes arrive and the start fails. End of file only shows that
  // nothing was reported; an application that ends later shows in Running and ExitStatus.
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    *error = "cannot start " + l.app + ": " + std::strerror(childErrno);
    return false;
  }
  return true;
}

// Called from the reader thread, Running and Stop; reapLock_ and keeper_ = -1 ensure that only one
// of them collects the keeper.
void SimCamera::Reap(bool block) {
  std::lock_guard<std::mutex> lk(reapLock_);
  if (keeper_ <= 0) return;
  siginfo_t info{};
  int r;
  do {
    // With WNOHANG, waitid also returns 0 when nothing has ended; a si_pid still 0 tells the two
    // cases apart.
    info.si_pid = 0;
    r = waitid(P_PID, static_cast<id_t>(keeper_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (r < 0 && errno == EINTR);
  if (r == 0 && info.si_pid == 0) return; // still running
  int code = 255;
  // si_status is the exit code or the signal number: SIGTERM (15) gives 143. 255 remains if waitid
  // itself failed.
  if (r == 0) code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  // While the keeper is a zombie its process group id cannot be reused:
  // anything left in the camera's group goes with it, then it is reaped.
  kill(-keeper_, SIGKILL);
  waitpid(keeper_, nullptr, 0);
  keeper_ = -1;
  {
    // lock_ is taken inside reapLock_ here; taking them the other way round elsewhere could
    // deadlock.
    std::lock_guard<std::mutex> lk2(lock_);
    exitStatus_ = code;
  }
  // WaitReady and WaitConsole also wait on exitStatus_, so they return now instead of at their
  // time-out.
  changed_.notify_all();
}

// The processes go first, then the reader thread, then the descriptors it polls, and the root lock
// last.
void SimCamera::Stop(int graceMs) {
  pid_t keeper;
  {
    std::lock_guard<std::mutex> lk(reapLock_);
    keeper = keeper_;
  }
  if (keeper > 0) {
    // The negative number addresses the whole process group, not only the keeper.
    kill(-keeper, SIGTERM);
    auto end = Clock::now() + std::chrono::milliseconds(graceMs);
    while (Running() && Clock::now() < end) usleep(10000);
    {
      std::lock_guard<std::mutex> lk(reapLock_);
      // Check again under the lock: the reader thread may have reaped the keeper, and its old
      // number could by now name another group.
      if (keeper_ > 0) kill(-keeper_, SIGKILL);
    }
    Reap(true);
  }
  if (reader_.joinable()) {
    // Makes the reader's poll return at once. The join must come before the closes below, or the
    // thread could poll descriptors that are closed or reused.
    char c = 1;
    (void)!write(wake_[1], &c, 1);
    reader_.join();
  }
  for (int &fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  fpga_.Stop();
  console_.Close();
  reply_.Close();
  if (consoleLogFd_ >= 0) close(consoleLogFd_);
  consoleLogFd_ = -1;
  if (rootLock_ >= 0) {
    // The links name ptys that no longer exist.
    unlink((opt_.root + "/dev/tts/0").c_str());
    unlink((opt_.root + "/dev/kvxtty").c_str());
    // Released after the links are gone, so a new camera on this root cannot lose its fresh links
    // to the unlinks above.
    close(rootLock_);
    rootLock_ = -1;
  }
}

// Reaps first, so the answer does not depend on when the reader thread last looked.
bool SimCamera::Running() {
  Reap(false);
  std::lock_guard<std::mutex> lk(reapLock_);
  return keeper_ > 0;
}

int SimCamera::ExitStatus() const {
  std::lock_guard<std::mutex> lk(lock_);
  return exitStatus_;
}

bool SimCamera::Ready() const {
  std::lock_guard<std::mutex> lk(lock_);
  return ready_;
}

bool SimCamera::WaitReady(int timeoutMs) {
  std::unique_lock<std::mutex> lk(lock_);
  changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                    [&] { return ready_ || exitStatus_ >= 0; });
  // True also for an application that became ready and then ended.
  return ready_;
}

std::string SimCamera::Console() const {
  std::lock_guard<std::mutex> lk(lock_);
  return consoleText_;
}

// Text printed before the call counts too. The second search tells a match from a wait that ended
// because the application did.
bool SimCamera::WaitConsole(std::string_view text, int timeoutMs) {
  std::unique_lock<std::mutex> lk(lock_);
  return changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    return consoleText_.find(text) != std::string::npos || exitStatus_ >= 0;
  }) && consoleText_.find(text) != std::string::npos;
}

bool SimCamera::WriteConsole(const void *data, size_t len) {
  return console_.IsOpen() && console_.WriteMaster(data, len);
}

std::vector<Frame> SimCamera::Rs232(const Frame &frame, int timeoutMs, int quietMs) {
  // Held for the whole exchange, so replies cannot end up with another caller; lock_ is released
  // during the write so the reader thread can go on.
  std::lock_guard<std::mutex> ex(exchange_);
  std::unique_lock<std::mutex> lk(lock_);
  replies_.clear();
  // Set before sending, or a quick reply would go to onUnsolicitedReply.
  collecting_ = true;
  lk.unlock();
  bool sent = WriteConsole(frame.data(), frame.size());
  lk.lock();
  if (sent) {
    changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !replies_.empty(); });
    // Each new frame restarts the quiet time. With quietMs 300 and frames at 100, 350 and 800 ms,
    // the call returns the first two at about 650 ms; the third is unsolicited.
    size_t seen = replies_.size();
    while (seen > 0 && changed_.wait_for(lk, std::chrono::milliseconds(quietMs),
                                         [&] { return replies_.size() > seen; })) {
      seen = replies_.size();
    }
  }
  collecting_ = false;
  std::vector<Frame> out;
  out.swap(replies_);
  return out;
}

// Blocks for the whole hold. With holdMs 500 and repeatMs 200 the code goes out at about 0, 200
// and 400 ms and the release at 500. A repeat that would fall on the end or later is left out.
bool SimCamera::PressIr(uint8_t code, int holdMs, int repeatMs) {
  if (!fpga_.SendIr(code)) return false;
  auto end = Clock::now() + std::chrono::milliseconds(holdMs);
  if (repeatMs > 0) {
    while (Clock::now() + std::chrono::milliseconds(repeatMs) < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(repeatMs));
      if (!fpga_.SendIr(code)) return false;
    }
  }
  std::this_thread::sleep_until(end);
  return fpga_.SendIr(sim::kIrReleaseCode);
}

// Blocks for holdMs between the two frames.
bool SimCamera::PressKey(const sim::PanelKey &key, int holdMs) {
  if (!fpga_.SendTouchKeys(key.d1, key.d2, key.d3, key.d4)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  return fpga_.SendTouchKeys(0, 0, 0, 0);
}

// The log and the stored text get the bytes without carriage returns; onConsole gets them as they
// came.
void SimCamera::OnConsoleBytes(const char *p, size_t n) {
  std::string clean;
  clean.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != '\r') clean += p[i];
  if (consoleLogFd_ >= 0 && !clean.empty()) (void)!write(consoleLogFd_, clean.data(), clean.size());
  {
    std::lock_guard<std::mutex> lk(lock_);
    consoleText_ += clean;
    if (!ready_) {
      // Steps back by the length of the ready line so that one split over two reads is found: with
      // 100 bytes scanned and a 31-byte line, the search starts at 69.
      size_t from = scanFrom_ > kReadyLine.size() ? scanFrom_ - kReadyLine.size() : 0;
      if (consoleText_.find(kReadyLine, from) != std::string::npos) ready_ = true;
      scanFrom_ = consoleText_.size();
    }
    if (consoleText_.size() > kConsoleKeep) {
      size_t drop = consoleText_.size() - kConsoleKeep / 2;
      consoleText_.erase(0, drop);
      // The erase moved the text forward by `drop`, so the scan position moves with it.
      scanFrom_ = scanFrom_ > drop ? scanFrom_ - drop : 0;
    }
  }
  changed_.notify_all();
  // Called without lock_, so the callback may use Console(). It must not call Stop, which would
  // join the thread it runs on.
  if (opt_.onConsole) opt_.onConsole(std::string_view(p, n));
}

// Keeps the last six bytes and tests them at each arrival, which finds the frame start again after
// stray bytes. For 11 A0 45 00 00 00 AF the seventh byte pushes out the 11 and the window matches.
void SimCamera::OnReplyByte(uint8_t b) {
  // Replies are A0 cmd r1 r2 status AF: an end byte whose start byte is five
  // positions back; a frame never shares bytes with the previous one.
  if (windowLen_ == window_.size()) {
    std::memmove(window_.data(), window_.data() + 1, window_.size() - 1);
    --windowLen_;
  }
  window_[windowLen_++] = b;
  // An AF among the data bytes ends nothing unless the window is full and begins with A0.
  if (windowLen_ != window_.size() || b != 0xAF || window_[0] != 0xA0) return;
  Frame f = window_;
  windowLen_ = 0;
  bool taken;
  {
    std::lock_guard<std::mutex> lk(lock_);
    // Decided under lock_ together with the push, so a frame goes either to the waiting exchange
    // or to the callback.
    taken = collecting_;
    if (taken) replies_.push_back(f);
  }
  changed_.notify_all();
  if (!taken && opt_.onUnsolicitedReply) opt_.onUnsolicitedReply(f);
}

void SimCamera::ReaderLoop() {
  char buf[4096];
  for (;;) {
    pollfd fds[3] = {
        {console_.Master(), POLLIN, 0}, {reply_.Master(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The 100 ms limit lets a quiet camera's end be noticed: each time-out leads to the Reap
    // below.
    int r = poll(fds, 3, 100);
    if (r < 0 && errno != EINTR) break;
    if (fds[2].revents) break;
    if (r <= 0) {
      Reap(false);
      continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(console_.Master(), buf, sizeof buf);
      if (n > 0) OnConsoleBytes(buf, static_cast<size_t>(n));
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(reply_.Master(), buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) OnReplyByte(static_cast<uint8_t>(buf[i]));
    }
    // After a hang-up poll returns at once each time; the pause keeps the loop from using a full
    // processor.
    if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) usleep(10000);
  }
}

} // namespace simcam
