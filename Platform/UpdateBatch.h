#pragma once
// update.bat, the Windows form of the update script (Platform/UpdateScript.h), as
// text. Kept apart from the Windows backend so that it is tested on every system.

#include <string>

#include "Platform/UpdateScript.h"

namespace platform {

// The script's lines, each ended by CR LF, as 8-bit UTF-8 text:
//   @echo off
//   chcp 65001                        (the console reads the rest as UTF-8)
//   taskkill /PID <launcher's id>
//   ping 127.0.0.1 -n 3 > nul         (about two seconds)
//   del "<running file name>"
//   ren "<entry>.new" "<entry>"       (only when replacing the running file)
//   start "" "<entry>" "<option>"...  (the same options; one a quote cannot carry is left out)
//   del update.bat
// Names are enclosed in double quotes with "%" doubled; "/" in the entry becomes
// "\". Pure; any thread.
std::string UpdateBatchText(const UpdateScriptPlan& plan);

}  // namespace platform
