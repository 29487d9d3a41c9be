#pragma once
// TNewsPage: a fetched news page laid out and drawn by litehtml (HTML and CSS,
// no scripts) on the launcher's own canvas, its text through the window system's
// text renderer and its PNG images through the project's decoder.
//
// The page is laid out once, at the width of its place; what lies below the
// place's height is cut off. Main thread (the text renderer is the window's).

#include <map>
#include <memory>
#include <string>

#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/PngImage.h"
#include "Platform/Window.h"

// What the fetch brought: the page and what it names, by the addresses as the
// page writes them. Images that failed or are not PNG are missing from `images`
// and drawn as nothing.
struct NewsContent {
  std::string address;  // where the page was fetched from (after redirections)
  std::string html;
  std::map<std::string, std::string> stylesheets;
  std::map<std::string, platform::TPngImage> images;
};

class TNewsPage {
 public:
  // Lays `content` out at `width` x `height` with `face` as every text's font.
  // Returns null when the page is refused (ScanNewsPage), litehtml makes no
  // document of it or fails on it. Main thread; does not throw.
  static std::unique_ptr<TNewsPage> Build(NewsContent content, platform::ITextRenderer& text, const std::string& face,
                                          int width, int height);
  ~TNewsPage();
  TNewsPage(const TNewsPage&) = delete;
  TNewsPage& operator=(const TNewsPage&) = delete;

  // The page drawn over a transparent surface of the place's size.
  const platform::TBitmap& Picture() const { return picture_; }
  // The address a press and release at (x, y) of the place follows: a link's
  // target resolved against the page's address, only http and https; empty when
  // no such link lies there.
  std::string LinkAt(int x, int y);
  // Whether a link lies at (x, y) (the pointer becomes a hand there).
  bool IsLinkAt(int x, int y);

 private:
  class Container;
  explicit TNewsPage(std::unique_ptr<Container> container);

  std::unique_ptr<Container> container_;
  platform::TBitmap picture_{platform::TPixelFormat::pf32bit};
};
