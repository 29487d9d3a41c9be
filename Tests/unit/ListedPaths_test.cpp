// Listed paths that Windows must never write: the rules are pure and checked on
// every system; the build for Windows applies them to the list.
#include <gtest/gtest.h>

#include "Platform/ListedPaths.h"

namespace {

TEST(WindowsPaths, RefusesEveryNameWindowsWouldReadAsSomethingElse) {
  const struct {
    const char* path;
    const char* because;  // a piece of the message; empty: allowed
  } cases[] = {
      {"game\\tarnholt.exe", ""},
      {"data/maps/one map.dat", ""},
      {"d\xC3\xA4ta\\\xE6\x97\xA5\xE6\x9C\xAC.txt", ""},
      {"console.txt", ""},  // CON only as a whole stem
      {"com10", ""},
      {"lpt0.log", ""},
      {".hidden", ""},
      {"a.b.c", ""},
      {"..\\escape.dll", "leaves the installation"},
      {"data/../../escape.dll", "leaves the installation"},
      {"\\windows\\system32\\x.dll", "absolute path"},
      {"/etc/x", "absolute path"},
      {"C:\\x.dll", "names a drive"},
      {"C:x.dll", "names a drive"},
      {"\\\\server\\share\\x", "network or device path"},
      {"\\\\?\\C:\\x", "network or device path"},
      {"\\\\.\\COM1", "network or device path"},
      {"//server/share/x", "network or device path"},
      {"CON", "reserved device name \"CON\""},
      {"nul.txt", "reserved device name \"nul.txt\""},
      {"data\\Com1.log", "reserved device name \"Com1.log\""},
      {"LPT9.tar.gz", "reserved device name"},
      {"aux\\readme.txt", "reserved device name \"aux\""},
      {"prn .txt", "reserved device name"},
      {"CONIN$", "reserved device name \"CONIN$\""},
      {"data\\conout$.log", "reserved device name \"conout$.log\""},
      {"coninx", ""},
      {"COM\xC2\xB9", "reserved device name"},         // COM and a superscript one
      {"lpt\xC2\xB2.txt", "reserved device name"},     // LPT and a superscript two
      {"Com\xC2\xB3\\x", "reserved device name"},    // a folder COM and a superscript three
      {"COM\xE2\x81\xB4", ""},                        // a superscript four is no device
      {"readme.txt:hidden", "stream of a file"},
      {"data:stream\\x", "stream of a file"},
      {"readme.", "ends in a dot or a space"},
      {"data \\x", "ends in a dot or a space"},
      {"what?.txt", "does not allow"},
      {"a|b", "does not allow"},
      {"tab\there", "does not allow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto problem = platform::WindowsPathProblem(c.path);
    if (*c.because == '\0') {
      EXPECT_FALSE(problem) << *problem;
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.because), std::string::npos) << *problem;
    EXPECT_EQ(problem->rfind("\"" + std::string(c.path) + "\"", 0), 0u) << "the message names the path: " << *problem;
  }
}

}  // namespace
