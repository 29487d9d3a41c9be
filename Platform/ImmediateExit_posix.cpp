/*
 * Ends the process, all its threads included, through _Exit.
 */
#include "Platform/ImmediateExit.h"

#include <cstdlib>

namespace platform {

void ImmediateExit(int status) { std::_Exit(status); }

}  // namespace platform
