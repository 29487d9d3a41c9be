#pragma once
// packsmith's command lines: the files a command works on come first, right after
// the command, then options as "--name value" or "--name=value"; flags (such as
// --force) take no value. Any thread.

#include <map>
#include <string>
#include <vector>

namespace packsmith {

struct OptionSpec {
  std::string name;  // without the leading "--"
  enum class Kind { Value, Flag } kind = Kind::Value;
};

struct Arguments {
  std::vector<std::string> files;             // the leading non-option arguments
  std::map<std::string, std::string> options; // name -> value ("" for a flag)

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// True when `args` asks for help: "-h" or "--help" anywhere.
bool AsksForHelp(const std::vector<std::string>& args);

// Parses the arguments of `command` (for messages). `file_names` names the leading
// file arguments ("LAUNCHER", "DIR"), which must all be given and come before any
// option. Throws platform::Exception: a file argument missing or placed after the
// options (the message says where it belongs and shows `synopsis`), an unknown
// option, an option without a value, a value given to a flag, an option given
// twice.
Arguments ParseArguments(const std::string& command, const std::vector<std::string>& args,
                         const std::vector<std::string>& file_names, const std::vector<OptionSpec>& specs,
                         const std::string& synopsis);

}  // namespace packsmith
