// Camera backend of the shell commands: system() for the command texts, a
// program started without a shell for argument vectors.
#include "platform/shell.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace plat {

int System(std::string_view commandText) {
  return std::system(std::string(commandText).c_str());
}

int RunArgv(const std::vector<std::string> &argv) {
  if (argv.empty()) return -1;
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

} // namespace plat
