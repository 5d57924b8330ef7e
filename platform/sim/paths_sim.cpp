// Simulated-board backend of the board paths: every path lands under the
// sandbox root (KORVEX_ROOT, or SetRoot) and never outside it. The rules are
// in platform/paths.h; in short, the path is walked component by component
// and every symbolic link is followed inside the root, so the host path that
// comes out contains no link the kernel could follow outward.
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

constexpr int kMaxLinks = 40; // as the kernel's ELOOP limit

std::mutex gRootLock;
std::string gRoot;
bool gRootTaken = false;

// Canonical form of an existing directory, else "".
std::string CanonicalDir(std::string_view dir) {
  if (dir.empty()) return {};
  std::string d(dir);
  char buf[PATH_MAX];
  if (!realpath(d.c_str(), buf)) return {};
  struct stat st {};
  if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::string out(buf);
  return out == "/" ? std::string() : out; // "/" as a root would be no sandbox
}

std::string CurrentRoot() {
  std::lock_guard<std::mutex> lk(gRootLock);
  if (!gRootTaken) {
    gRootTaken = true;
    if (const char *env = std::getenv("KORVEX_ROOT")) {
      gRoot = CanonicalDir(env);
      if (gRoot.empty()) std::printf("[paths] KORVEX_ROOT \"%s\" is not a usable directory\n", env);
    }
  }
  return gRoot;
}

void Split(std::string_view p, std::deque<std::string> *into, bool front) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) parts.emplace_back(p.substr(i, j - i));
    i = j;
  }
  if (front)
    into->insert(into->begin(), parts.begin(), parts.end());
  else
    into->insert(into->end(), parts.begin(), parts.end());
}

std::string Join(const std::string &root, const std::vector<std::string> &parts) {
  std::string out = root;
  for (const auto &c : parts) {
    out += '/';
    out += c;
  }
  return out.empty() ? std::string("/") : out;
}

bool IsPseudoTerminal(std::string_view target) {
  constexpr std::string_view kPts = "/dev/pts/";
  if (target.substr(0, kPts.size()) != kPts || target.size() == kPts.size()) return false;
  for (char c : target.substr(kPts.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// The board cwd: the working directory below the root when it lies inside,
// else the board working directory.
std::string BoardCwd(const std::string &root) {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) {
    std::string cwd(buf);
    if (cwd == root) return "/";
    if (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
        cwd[root.size()] == '/')
      return cwd.substr(root.size());
  }
  return std::string(kBoardWorkDir);
}

std::string Resolve(const std::string &root, std::string_view boardPath) {
  std::deque<std::string> todo;
  Split(boardPath, &todo, false);
  std::vector<std::string> done;
  int links = 0;
  while (!todo.empty()) {
    std::string c = std::move(todo.front());
    todo.pop_front();
    if (c == ".") continue;
    if (c == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    done.push_back(std::move(c));
    std::string host = Join(root, done);
    // readlink tells a link from anything else without stat's size and
    // inode fields (which a 32-bit build cannot always hold): not a link,
    // missing or not searchable is a plain component; any other failure is
    // refused rather than risking an unfollowed link.
    char target[PATH_MAX];
    ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
    if (n < 0) {
      if (errno == EINVAL || errno == ENOENT || errno == ENOTDIR || errno == EACCES) continue;
      return {};
    }
    if (n == 0 || ++links > kMaxLinks) return {};
    target[n] = '\0';
    std::string_view t(target, static_cast<size_t>(n));
    // A terminal placed by the board model: the link itself is the device.
    if (todo.empty() && IsPseudoTerminal(t)) return host;
    done.pop_back();
    if (t.front() == '/') done.clear();
    Split(t, &todo, true);
  }
  return Join(root, done);
}

} // namespace

std::string Path(std::string_view boardPath) {
  std::string root = CurrentRoot();
  if (boardPath.empty()) return {};
  if (boardPath.front() != '/') {
    // Without a root a relative path would count from a host folder.
    if (root.empty()) return {};
    std::string full = BoardCwd(root);
    full += '/';
    full += boardPath;
    return Resolve(root, full);
  }
  if (root.empty()) {
    static std::once_flag warned;
    std::call_once(warned, [] {
      std::printf("[paths] no sandbox root set (KORVEX_ROOT): board paths are refused\n");
    });
    return {};
  }
  return Resolve(root, boardPath);
}

std::string Root() {
  return CurrentRoot();
}

bool SetRoot(std::string_view dir) {
  std::string canon = CanonicalDir(dir);
  if (!dir.empty() && canon.empty()) return false;
  std::lock_guard<std::mutex> lk(gRootLock);
  gRootTaken = true;
  gRoot = canon;
  return true;
}

bool EnterRoot() {
  std::string root = CurrentRoot();
  if (root.empty()) return false;
  // Create the working directory (and its parents) inside the root.
  std::string dir = Path(kBoardWorkDir);
  if (dir.empty()) return false;
  for (size_t i = root.size() + 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return chdir(dir.c_str()) == 0;
}

} // namespace plat
