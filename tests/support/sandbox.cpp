/*
 * Gives a test its own directory tree as the board root and puts the former state back afterwards.
 * The constructor remembers the old root and working directory, makes the new directory and
 * switches plat to it; the destructor undoes this. The file methods turn board paths into host
 * paths through plat::Path, so they follow whichever root is current, and treat an empty host path
 * as failure.
 */
#include "tests/support/sandbox.h"

#include "platform/paths.h"
#include "platform/sim/shell_sim.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvex_test {
namespace {

constexpr const char *kUsualDirs[] = {"/dev", "/mnt/nand", "/opt/ipnc", "/proc",
                                      "/sys", "/tmp",      "/log",      "/sim"};

bool MakeHostDirs(const std::string &path) {
  // Creates each prefix in turn: /a/b makes /a, then /a/b. Starting at 1 skips the leading slash,
  // and a folder that already exists is fine.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

int RemoveEntry(const char *path, const struct stat *, int type, struct FTW *) {
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

} // namespace

bool RemoveTree(const std::string &dir) {
  if (dir.empty() || dir == "/") return false;
  // FTW_DEPTH visits the contents before their folder, so rmdir meets an empty one; FTW_PHYS keeps
  // links from being followed.
  return nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

Sandbox::Sandbox() {
  previousRoot_ = plat::Root();
  previousCwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const char *tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvex-root-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot create a sandbox root under " << tmpl;
    // root_ stays empty on failure, which is what ok() reports and what makes the destructor leave
    // the root alone.
    return;
  }
  std::string dir(buf.data());
  if (!plat::SetRoot(dir)) {
    ADD_FAILURE() << "plat::SetRoot(" << dir << ") refused";
    RemoveTree(dir);
    return;
  }
  root_ = plat::Root();
  for (const char *d : kUsualDirs) MakeDirs(d);
}

Sandbox::~Sandbox() {
  // Programs are stopped first, as they could still be using the tree.
  plat::sim::StopTrackedPrograms();
  if (previousCwd_ >= 0) {
    if (fchdir(previousCwd_) != 0) {
      // The previous directory is gone; anywhere outside the tree will do.
      (void)chdir("/");
    }
    // The working directory is restored from an open descriptor, which stays valid even if that
    // directory was renamed.
    close(previousCwd_);
  }
  if (!root_.empty()) {
    plat::SetRoot(previousRoot_);
    RemoveTree(root_);
  }
}

std::string Sandbox::Host(std::string_view boardPath) const {
  return plat::Path(boardPath);
}

bool Sandbox::MakeDirs(std::string_view boardPath) const {
  std::string host = plat::Path(boardPath);
  return !host.empty() && MakeHostDirs(host);
}

bool Sandbox::WriteFile(std::string_view boardPath, std::string_view content) const {
  std::string host = plat::Path(boardPath);
  if (host.empty()) return false;
  size_t slash = host.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeHostDirs(host.substr(0, slash))) return false;
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

std::string Sandbox::ReadFile(std::string_view boardPath) const {
  std::ifstream in(plat::Path(boardPath), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Sandbox::Exists(std::string_view boardPath) const {
  struct stat st {};
  std::string host = plat::Path(boardPath);
  // lstat looks at the link itself, so a dangling link counts as existing.
  return !host.empty() && lstat(host.c_str(), &st) == 0;
}

} // namespace korvex_test
