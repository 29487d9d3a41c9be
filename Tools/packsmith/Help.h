#pragma once
// packsmith's usage texts: one overview and one page per command. Any thread.

#include <string>
#include <vector>

namespace packsmith {

struct CommandHelp {
  const char* name;
  const char* synopsis;  // one line, "packsmith settings LAUNCHER [options]"
  const char* text;      // the full page after the synopsis
};

const std::vector<CommandHelp>& CommandHelps();
// The page of `command`, or null for an unknown command.
const CommandHelp* FindCommandHelp(const std::string& command);
// "usage: ..." with every command's synopsis and where to read more.
std::string OverallUsage();
// "usage: <synopsis>\n\n<text>" of one command.
std::string CommandUsage(const CommandHelp& help);

}  // namespace packsmith
