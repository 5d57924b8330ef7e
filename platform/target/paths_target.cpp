// Camera backend of the board paths: the identity. The working directory is
// the one the camera's start scripts chose.
#include "platform/paths.h"

namespace plat {

std::string Path(std::string_view boardPath) {
  return std::string(boardPath);
}
std::string Root() {
  return {};
}
bool SetRoot(std::string_view) {
  return false;
}
bool EnterRoot() {
  return true;
}

} // namespace plat
