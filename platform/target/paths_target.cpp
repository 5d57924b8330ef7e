// Camera backend of the board paths: the identity.
#include "platform/paths.h"

namespace plat {

std::string Path(std::string_view boardPath) { return std::string(boardPath); }
std::string Root() { return {}; }
bool SetRoot(std::string_view) { return false; }

} // namespace plat
