#pragma once
// The text form of one language's string table under Resources/strings/.
//
// One entry per line: the entry number, a space, and the text in double quotes,
// e.g.   4 "Downloading "
// The quotes keep trailing spaces visible and safe from editors. Inside them, \n
// stands for a line feed, \" for a quote and \\ for a backslash. Blank lines and
// lines starting with "#" are skipped. The file is UTF-8.

#include <string>
#include <vector>

namespace rescomp {

// Returns the texts by entry number. Throws platform::Exception naming the line
// for a malformed line, an unknown escape, a repeated or missing entry number
// (entries must run 0, 1, 2, ... without gaps) or an empty text (an empty string
// would end the launcher's table early).
std::vector<std::string> ParseStringTable(const std::string& text);

}  // namespace rescomp
