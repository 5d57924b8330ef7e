// Process entry point of the camera's control application.
#include "camera/calFunctionTable.h"
#include "core/KorvexMain.h"
#include "platform/board.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  // Maintenance: print the key function table ("code state handler") and exit.
  if (argc > 1 && std::strcmp(argv[1], "--dump-function-table") == 0)
    return FUN_Table_Dump(stdout) > 0 ? 0 : 1;
  // The worker threads are still running when the receive loop ends: end
  // the process through the board layer rather than by returning.
  plat::BoardExit(KorvexMain());
}
