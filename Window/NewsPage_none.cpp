// A build without litehtml (the Windows build for now): news pages are fetched
// but never shown, and the news place stays empty.
#include "Window/NewsPage.h"
#include "Window/NewsScan.h"

class TNewsPage::Container {};

TNewsPage::TNewsPage(std::unique_ptr<Container> container) : container_(std::move(container)) {}

TNewsPage::~TNewsPage() = default;

std::unique_ptr<TNewsPage> TNewsPage::Build(NewsContent, platform::ITextRenderer&, const std::string&, int, int) {
  return nullptr;
}

std::string TNewsPage::LinkAt(int, int) { return {}; }

bool TNewsPage::IsLinkAt(int, int) { return false; }

NewsScan ScanNewsPage(std::string_view) {
  NewsScan scan;
  scan.refusal = "this build draws no news pages";
  return scan;
}
