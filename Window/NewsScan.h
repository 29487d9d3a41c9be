#pragma once
// A first look at a news page's HTML, before anything else is fetched or laid
// out: whether the window accepts its structure (Window/NewsLimits.h) and
// which style sheets and images it names. Any thread; throws only std::bad_alloc.

#include <string>
#include <string_view>
#include <vector>

struct NewsScan {
  // Empty when the page is accepted; otherwise which check refused it.
  std::string refusal;
  // The addresses as written in the page, in document order, each once, at most
  // the limits' counts.
  std::vector<std::string> stylesheets;
  std::vector<std::string> images;
};

NewsScan ScanNewsPage(std::string_view html);
