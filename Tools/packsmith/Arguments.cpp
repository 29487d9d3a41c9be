/*
 * Sorts a command's arguments into files and options in one pass from left to right. Leading
 * arguments fill the file slots until the first option appears; from there on, each argument must
 * be an option or the value of the one before it. Missing files are reported last, so a mistake
 * among the options is named first.
 */
#include "Tools/packsmith/Arguments.h"

#include <algorithm>

#include "Framework/Exception.h"

namespace packsmith {
namespace {

// A lone "-" is not an option and counts as a file argument.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

}  // namespace

bool AsksForHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; });
}

Arguments ParseArguments(const std::string& command, const std::vector<std::string>& args,
                         const std::vector<std::string>& file_names, const std::vector<OptionSpec>& specs,
                         const std::string& synopsis) {
  Arguments result;
  const std::string where = JoinNames(file_names) + " come" + (file_names.size() == 1 ? "s" : "") +
                            " right after the command: " + synopsis;
  std::size_t i = 0;
  for (; i < args.size() && !IsOption(args[i]); ++i) {
    if (result.files.size() == file_names.size()) {
      throw platform::Exception(command + ": unexpected argument \"" + args[i] + "\"; usage: " + synopsis);
    }
    result.files.push_back(args[i]);
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!IsOption(arg)) {
      if (result.files.size() < file_names.size()) {
        throw platform::Exception(command + ": \"" + arg + "\" is misplaced: " + where);
      }
      throw platform::Exception(command + ": unexpected argument \"" + arg + "\" (options are written --name value or --name=value)");
    }
    // Single-dash arguments end the file part but are refused here, since options are matched by
    // their "--" names.
    if (arg.rfind("--", 0) != 0) throw platform::Exception(command + ": unknown option " + arg);
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    // Splits at the first '=' only, so a value may hold more of them: "--caption=a=b" gives the
    // name caption and the value "a=b". "--caption=" gives an empty value, which still counts as
    // given.
    if (const auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
    if (spec == specs.end()) {
      throw platform::Exception(command + ": unknown option --" + name + " (packsmith help " + command + " lists them)");
    }
    if (spec->kind == OptionSpec::Kind::Flag) {
      if (has_value) throw platform::Exception(command + ": --" + name + " takes no value");
    } else if (!has_value) {
      // A following argument that starts with "--" is taken as the next option, not as the value;
      // such a value needs the "=" form. One with a single dash, such as "-5", is accepted.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        throw platform::Exception(command + ": --" + name + " needs a value (--" + name + " VALUE or --" + name +
                                  "=VALUE)");
      }
      value = args[++i];
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeat is noticed.
    if (!result.options.emplace(name, value).second) {
      throw platform::Exception(command + ": --" + name + " is given twice");
    }
  }
  if (result.files.size() < file_names.size()) {
    // The number of files found is the index of the first missing name: with LAUNCHER and DIR
    // expected and one file given, index 1 names DIR.
    throw platform::Exception(command + ": " + file_names[result.files.size()] + " is missing; " + where);
  }
  return result;
}

}  // namespace packsmith
