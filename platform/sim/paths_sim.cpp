// Simulated-board backend of the board paths: every absolute path lands under
// the sandbox root (KORVEX_ROOT, or SetRoot), normalised so that ".." cannot
// climb out of it.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/paths.h"

namespace plat {
namespace {

std::mutex gRootLock;
std::string gRoot;
bool gRootTaken = false;

std::string CurrentRoot() {
  std::lock_guard<std::mutex> lk(gRootLock);
  if (!gRootTaken) {
    gRootTaken = true;
    if (const char *env = std::getenv("KORVEX_ROOT")) gRoot = env;
    while (gRoot.size() > 1 && gRoot.back() == '/') gRoot.pop_back();
  }
  return gRoot;
}

// Lexical normalisation of an absolute path: "." dropped, ".." pops one
// component and stops at "/".
std::string Normalise(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j;
  }
  std::string out;
  for (auto c : parts) {
    out += '/';
    out += c;
  }
  return out.empty() ? "/" : out;
}

} // namespace

std::string Path(std::string_view boardPath) {
  if (boardPath.empty() || boardPath.front() != '/') return std::string(boardPath);
  std::string root = CurrentRoot();
  std::string norm = Normalise(boardPath);
  if (root.empty()) return norm;
  return norm == "/" ? root : root + norm;
}

std::string Root() { return CurrentRoot(); }

bool SetRoot(std::string_view dir) {
  std::lock_guard<std::mutex> lk(gRootLock);
  gRootTaken = true;
  gRoot = std::string(dir);
  while (gRoot.size() > 1 && gRoot.back() == '/') gRoot.pop_back();
  return true;
}

} // namespace plat
