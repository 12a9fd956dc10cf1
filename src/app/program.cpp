#include "app/program.h"

namespace app {

int runProgram(int, char**) { return 0; }

} // namespace app
