// Logs of the simulated board under ROOT/log (commands.log, gpio.log,
// vpss.log, kvxtty.log): one line appended per event, for people and tests
// to read. The file is reached through the board paths, so a link placed in
// ROOT/log never leads a write outside the root.
#pragma once

#include <string_view>

namespace plat::sim {

// Appends text (which carries its own "\n") to ROOT/log/<name>; does nothing
// without a root or when the file cannot be opened.
void AppendBoardLog(std::string_view name, std::string_view text);

} // namespace plat::sim
