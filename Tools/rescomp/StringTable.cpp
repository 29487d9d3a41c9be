/*
 * Parses a string table and returns its texts in entry order. Lines may come in any order, since
 * an ordered map collects them before the numbering is checked for gaps. The first error throws,
 * so no partial table is returned; a file without entries gives an empty vector.
 */
#include "Tools/rescomp/StringTable.h"

#include <charconv>
#include <map>
#include <sstream>

#include "Framework/Exception.h"

namespace rescomp {
namespace {

std::string Unescape(const std::string& quoted, const std::string& where) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    // The caller checks only the first and last quote, so 4 "a" b" gets this far and is refused
    // here.
    if (c == '"') throw platform::Exception(where + ": unescaped quote inside the text");
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i == quoted.size()) throw platform::Exception(where + ": backslash at the end of the text");
    switch (quoted[i]) {
      case 'n': text += '\n'; break;
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      default: throw platform::Exception(where + ": unknown escape \\" + std::string(1, quoted[i]));
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> ParseStringTable(const std::string& file_text) {
  std::map<int, std::string> entries;
  std::istringstream lines(file_text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // getline removes only the line feed; the \r of a CRLF ending would fail the closing quote
    // test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(number);
    int index = -1;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), index);
    const std::size_t after = static_cast<std::size_t>(stop - line.data());
    // The length test guards the indexing and keeps the two quotes distinct: in 4 " a single quote
    // would otherwise count as both.
    if (error != std::errc() || index < 0 || line.size() < after + 3 || line[after] != ' ' || line[after + 1] != '"' ||
        line.back() != '"') {
      throw platform::Exception(where + ": expected <entry number> \"<text>\"");
    }
    // For 4 "Hi" the size is 6 and after is 1, so substr(3, 2) gives Hi.
    std::string text = Unescape(line.substr(after + 2, line.size() - after - 3), where);
    if (text.empty()) throw platform::Exception(where + ": entry " + std::to_string(index) + " is empty");
    if (!entries.emplace(index, std::move(text)).second) {
      throw platform::Exception(where + ": entry " + std::to_string(index) + " is given twice");
    }
  }
  std::vector<std::string> texts;
  for (auto& [index, text] : entries) {
    // With entries 0, 1 and 3, texts holds two items when 3 comes up, so entry 2 is reported.
    if (index != static_cast<int>(texts.size())) {
      throw platform::Exception("entry " + std::to_string(texts.size()) + " is missing");
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace rescomp
