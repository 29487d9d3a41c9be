/*
 * Turns fetched HTML, style sheets and images into one finished bitmap and answers which link lies
 * at a point. Build checks the HTML, has a Container parse and lay it out, then draws it once into
 * the page's picture. During this litehtml calls back into the Container for fonts, text widths,
 * image sizes and style sheets, and later for painting; the answers come from content already in
 * memory. The Container stays alive afterwards because link lookups search the laid-out document.
 * Fonts and the target bitmap travel through litehtml as integer handles that are cast back to
 * pointers.
 */
#include "Window/NewsPage.h"

#include <litehtml.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "Framework/Graphics/Canvas.h"
#include "Window/NewsScan.h"
#include "Window/WebAddress.h"

using platform::TBitmap;
using platform::TRect;
using platform::TRgba;

namespace {

// The defaults of HTML's elements (what a browser's own style sheet gives them);
// litehtml brings none.
constexpr const char* kDefaultStyle = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, article, aside, footer, header, main, nav, section,
figure, figcaption { display: block; }
head, script, style, title, meta, link, noscript, template, base, iframe, object, embed { display: none; }
body { margin: 8px; }
p, blockquote, ul, ol, dl, pre, figure { margin-top: 1em; margin-bottom: 1em; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.75em; margin-bottom: 0.75em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h4 { margin-top: 1.12em; margin-bottom: 1.12em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.5em; margin-bottom: 1.5em; font-weight: bold; }
h6 { font-size: 0.75em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
li { display: list-item; }
dd { margin-left: 40px; }
hr { border-style: inset; border-width: 1px; margin-top: 0.5em; margin-bottom: 0.5em; }
pre, code, tt, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
center { text-align: center; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
)css";

// Font sizes the page may ask for are kept within these pixel heights.
constexpr int kMinFontPixels = 6;
constexpr int kMaxFontPixels = 96;

// Right and Bottom are exclusive and summed in 64 bits, so a large position plus a large size
// cannot overflow int. x 10 with width 30 gives Right 40.
TRect RectOf(const litehtml::position& pos) {
  return TRect{pos.x, pos.y, std::int64_t{pos.x} + pos.width, std::int64_t{pos.y} + pos.height};
}

TRgba ColourOf(const litehtml::web_color& colour) { return TRgba{colour.red, colour.green, colour.blue, colour.alpha}; }

// Cuts only to the bitmap, which keeps the row and column indexes in range. Callers must intersect
// with the current clip themselves.
void BlendFill(TBitmap& target, const TRect& rect, TRgba colour) {
  if (colour.a == 0) return;
  const TRect area = Intersect(rect, target.Bounds());
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    auto row = target.Row(static_cast<int>(y));
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      auto& pixel = row[static_cast<std::size_t>(x)];
      pixel = platform::BlendOver(pixel, colour);
    }
  }
}

// An image decoded once into drawable pixels.
struct DecodedImage {
  int width = 0;
  int height = 0;
  // Rows follow each other without padding: pixel (x, y) is at y * width + x.
  std::vector<TRgba> pixels;
};

}  // namespace

// The document keeps raw pointers to this object and to context_, so a Container must stay at one
// address while its document lives.
class TNewsPage::Container final : public litehtml::document_container {
 public:
  Container(NewsContent content, platform::ITextRenderer& text, std::string face, int width, int height)
      : content_(std::move(content)), text_(text), face_(std::move(face)), width_(width), height_(height) {
    // Reads the member, since the parameter has already been moved from. Decoding here lets the
    // drawing callbacks index plain pixels.
    for (const auto& [address, image] : content_.images) {
      DecodedImage picture;
      picture.width = static_cast<int>(image.Width());
      picture.height = static_cast<int>(image.Height());
      picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
      for (int y = 0; y < picture.height; ++y) {
        // The span starts at the row and runs to the end of the buffer: at width 20, row 3 starts
        // at pixel 60.
        image.ReadRowRgba(static_cast<std::uint32_t>(y),
                          std::span<TRgba>(picture.pixels).subspan(static_cast<std::size_t>(y) * picture.width));
      }
      pictures_.emplace(address, std::move(picture));
    }
    // The decoded copies replace the PNG objects; lookups from here on use pictures_.
    content_.images.clear();
  }

  // Parses and lays out the page; false when litehtml makes no document of it.
  bool Load() {
    // Must come before the document is created, because these rules are applied while the tree is
    // built.
    context_.load_master_stylesheet(kDefaultStyle);
    // Callbacks such as create_font and import_css already run inside this call, before document_
    // is assigned, so they must not use document_.
    document_ = litehtml::document::createFromUTF8(content_.html.c_str(), this, &context_);
    if (!document_) return false;
    document_->render(width_);
    return true;
  }

  void Draw(TBitmap& target) {
    // The bitmap's bounds are the bottom entry of the clip stack. The painting callbacks read
    // clips_.back(), so they are valid only after this line.
    clips_.assign(1, target.Bounds());
    const litehtml::position clip(0, 0, width_, height_);
    // The bitmap's address goes in as the hdc and comes back in each painting callback, where
    // Target casts it back.
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(&target), 0, 0, &clip);
  }

  // The nearest element at (x, y) or above it that is a link with an address.
  std::string LinkAt(int x, int y) {
    if (!document_ || !document_->root()) return {};
    // The page is never scrolled, so document and window coordinates are the same and x, y is
    // passed for both.
    for (litehtml::element::ptr element = document_->root()->get_element_by_point(x, y, x, y); element;
         element = element->parent()) {
      const char* tag = element->get_tagName();
      const char* href = element->get_attr("href");
      // An <a> without href is passed over. The first one with href ends the walk, even if its
      // address resolves to nothing.
      if (tag != nullptr && strcasecmp(tag, "a") == 0 && href != nullptr) return ResolveWebAddress(base_, href);
    }
    return {};
  }

  // ---- litehtml::document_container ----
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int decoration,
                                 litehtml::font_metrics* metrics) override {
    // Only the size and the decoration bits are used; the asked face, weight and slant have no
    // effect.
    auto font = std::make_unique<Font>();
    font->style.face = face_;
    // A size of 200 becomes 96 and a size of 2 becomes 6.
    font->style.height = std::clamp(size, kMinFontPixels, kMaxFontPixels);
    font->underline = (decoration & litehtml::font_decoration_underline) != 0;
    font->strike = (decoration & litehtml::font_decoration_linethrough) != 0;
    font->extent = text_.Measure("x", font->style);
    if (metrics != nullptr) {
      metrics->ascent = font->extent.ascent;
      metrics->descent = font->extent.descent;
      metrics->height = std::max(font->extent.lineHeight, 1);
      // The x-height is estimated as half the ascent: an ascent of 13 gives 6.
      metrics->x_height = std::max(font->extent.ascent / 2, 1);
      // Makes litehtml pass spaces to draw_text too; otherwise an underline or strike would break
      // between words.
      metrics->draw_spaces = font->underline || font->strike;
    }
    // The handle is the address of the heap object, not of the vector's slot, so it stays valid
    // when the vector grows.
    fonts_.push_back(std::move(font));
    return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
  }
  void delete_font(litehtml::uint_ptr) override {}  // the fonts live as long as the page
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    // Measures with the same style that draw_text uses, so the widths of the layout match what is
    // drawn.
    return text_.Measure(text, FontOf(font).style).width;
  }
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font_handle,
                 litehtml::web_color colour, const litehtml::position& pos) override {
    TBitmap& target = Target(hdc);
    const Font& font = FontOf(font_handle);
    // A copy, because one font serves texts of different colours.
    platform::TextStyle style = font.style;
    style.colour = ColourOf(colour);
    const int width = text_.Measure(text, style).width;
    // Takes the wider of the measured and the laid-out width plus one spare pixel. With x 10,
    // laid-out width 50 and measured width 52, Right is 63, and the lines below end at 62.
    const TRect bounds{pos.x, pos.y, std::int64_t{pos.x} + std::max(width, pos.width) + 1,
                       std::int64_t{pos.y} + std::max(font.extent.lineHeight, pos.height)};
    text_.DrawText(target, bounds, clips_.back(), text, style);
    const std::int64_t baseline = pos.y + font.extent.ascent;
    // One pixel high, just under the baseline: y 100 with ascent 12 puts the baseline at 112 and
    // the underline in row 113.
    if (font.underline) BlendFill(target, Intersect(TRect{pos.x, baseline + 1, bounds.Right - 1, baseline + 2}, clips_.back()), style.colour);
    if (font.strike) {
      // A third of the ascent above the baseline: row 108 in the same example.
      const std::int64_t middle = baseline - font.extent.ascent / 3;
      BlendFill(target, Intersect(TRect{pos.x, middle, bounds.Right - 1, middle + 1}, clips_.back()), style.colour);
    }
  }
  // Multiplying first leaves a single rounding down at the end: 10 pt gives 960 / 72 = 13 px.
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 13; }
  const litehtml::tchar_t* get_default_font_name() const override { return face_.c_str(); }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    if (marker.marker_type == litehtml::list_style_type_none) return;
    // Every marker is drawn as a small square: numbers and images are left out.
    const int side = std::max(2, std::min(marker.pos.width, marker.pos.height) / 2);
    const int left = marker.pos.x + (marker.pos.width - side) / 2;
    const int top = marker.pos.y + (marker.pos.height - side) / 2;
    BlendFill(Target(hdc), Intersect(TRect{left, top, left + side, top + side}, clips_.back()), ColourOf(marker.color));
  }
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}  // fetched beforehand
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& size) override {
    // A picture that is missing reports 0 x 0, so it takes no room unless the page gives it a
    // size.
    const auto found = pictures_.find(src);
    size.width = found != pictures_.end() ? found->second.width : 0;
    size.height = found != pictures_.end() ? found->second.height : 0;
  }
  // litehtml paints <img> elements through this call as well, not only CSS backgrounds.
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& background) override {
    TBitmap& target = Target(hdc);
    const TRect clip = Intersect(RectOf(background.clip_box), clips_.back());
    // The colour goes down first, so it shows through the transparent parts of the picture.
    BlendFill(target, clip, ColourOf(background.color));
    if (background.image.empty()) return;
    const auto found = pictures_.find(background.image);
    if (found == pictures_.end()) return;
    const DecodedImage& picture = found->second;
    const int width = background.image_size.width;
    const int height = background.image_size.height;
    // Keeps the divisions below from dividing by zero and the lookup from reading an empty pixel
    // list.
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) return;
    // Drawn once at its place, scaled by nearest neighbour: repeated backgrounds
    // show one tile.
    const std::int64_t left = std::int64_t{background.position_x};
    const std::int64_t top = std::int64_t{background.position_y};
    const TRect placed{left, top, left + width, top + height};
    const TRect area = Intersect(Intersect(placed, clip), target.Bounds());
    for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
      // y - top stays below height, so the result stays below picture.height: a picture 10 high
      // drawn 25 high maps its last row, 24, to 240 / 25 = 9.
      const std::int64_t source_y = (y - top) * picture.height / height;
      auto row = target.Row(static_cast<int>(y));
      for (std::int64_t x = area.Left; x < area.Right; ++x) {
        const std::int64_t source_x = (x - left) * picture.width / width;
        const TRgba source = picture.pixels[static_cast<std::size_t>(source_y * picture.width + source_x)];
        auto& pixel = row[static_cast<std::size_t>(x)];
        pixel = platform::BlendOver(pixel, source);
      }
    }
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& pos,
                    bool) override {
    TBitmap& target = Target(hdc);
    const TRect box = RectOf(pos);
    // The style only decides whether a side is shown: inset or dashed sides are filled as solid
    // strips too.
    const auto shown = [](const litehtml::border& border) {
      return border.width > 0 && border.style != litehtml::border_style_none &&
             border.style != litehtml::border_style_hidden;
    };
    const TRect& clip = clips_.back();
    if (shown(borders.top)) {
      BlendFill(target, Intersect(TRect{box.Left, box.Top, box.Right, box.Top + borders.top.width}, clip),
                ColourOf(borders.top.color));
    }
    if (shown(borders.bottom)) {
      BlendFill(target, Intersect(TRect{box.Left, box.Bottom - borders.bottom.width, box.Right, box.Bottom}, clip),
                ColourOf(borders.bottom.color));
    }
    if (shown(borders.left)) {
      BlendFill(target, Intersect(TRect{box.Left, box.Top, box.Left + borders.left.width, box.Bottom}, clip),
                ColourOf(borders.left.color));
    }
    // The strips lie inside the box: a box from 10 to 50 with a right border of 2 fills columns 48
    // and 49.
    if (shown(borders.right)) {
      BlendFill(target, Intersect(TRect{box.Right - borders.right.width, box.Top, box.Right, box.Bottom}, clip),
                ColourOf(borders.right.color));
    }
  }
  void set_caption(const litehtml::tchar_t*) override {}
  // A base that does not resolve leaves base_ as it was, at first the page's own address.
  void set_base_url(const litehtml::tchar_t* base_url) override {
    // <base href>: links resolve against it, itself resolved against the page.
    if (const std::string resolved = ResolveWebAddress(content_.address, base_url); !resolved.empty()) base_ = resolved;
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform transform) override {
    // Only ASCII letters change case: the rest of the text is left as written.
    if (transform == litehtml::text_transform_uppercase) {
      // The test on the unsigned value keeps the bytes of multi-byte UTF-8 letters whole and away
      // from std::toupper, whose behaviour is undefined for negative values other than EOF.
      for (char& c : text) c = static_cast<unsigned char>(c) < 0x80 ? static_cast<char>(std::toupper(c)) : c;
    } else if (transform == litehtml::text_transform_lowercase) {
      for (char& c : text) c = static_cast<unsigned char>(c) < 0x80 ? static_cast<char>(std::tolower(c)) : c;
    }
  }
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring&) override {
    const auto found = content_.stylesheets.find(url);
    // A sheet that was not fetched becomes empty text, and the page is laid out without its rules.
    text = found != content_.stylesheets.end() ? found->second : std::string();
  }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
    // Each entry is already cut to the one beneath it, so painting needs only the last. Rounded
    // corners are ignored.
    clips_.push_back(Intersect(clips_.back(), RectOf(pos)));
  }
  void del_clip() override {
    // The bottom entry set by Draw is never removed, so clips_.back() stays valid even after an
    // unmatched call.
    if (clips_.size() > 1) clips_.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, width_, height_); }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    // Null makes litehtml create its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    // The news place counts as the whole screen, so media queries on width answer to its size and
    // not to the display's.
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = height_;
    media.device_width = width_;
    media.device_height = height_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  struct Font {
    platform::TextStyle style;
    platform::TextExtent extent;
    bool underline = false;
    bool strike = false;
  };
  // The handle must come from create_font of this Container; nothing checks it.
  static const Font& FontOf(litehtml::uint_ptr handle) { return *reinterpret_cast<const Font*>(handle); }
  TBitmap& Target(litehtml::uint_ptr hdc) { return *reinterpret_cast<TBitmap*>(hdc); }

  NewsContent content_;
  // Not owned: the renderer must outlive parsing, layout and drawing.
  platform::ITextRenderer& text_;
  std::string face_;
  int width_;
  int height_;
  // Initialised from content_, which must therefore stay declared above it.
  std::string base_ = content_.address;
  std::map<std::string, DecodedImage> pictures_;
  std::vector<std::unique_ptr<Font>> fonts_;
  std::vector<TRect> clips_;
  litehtml::context context_;
  // As the last member it is destroyed first, while the context and fonts it refers to still
  // exist.
  litehtml::document::ptr document_;
};

TNewsPage::TNewsPage(std::unique_ptr<Container> container) : container_(std::move(container)) {}

// Defined here because the unique_ptr needs the complete Container to delete it.
TNewsPage::~TNewsPage() = default;

std::unique_ptr<TNewsPage> TNewsPage::Build(NewsContent content, platform::ITextRenderer& text, const std::string& face,
                                            int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Whatever the page holds, the window goes on: a failure anywhere in parsing,
  // layout or drawing leaves the place empty.
  try {
    // Must run before content is moved away below, and before litehtml recurses through the tree.
    if (!ScanNewsPage(content.html).refusal.empty()) return nullptr;
    auto container = std::make_unique<Container>(std::move(content), text, face, width, height);
    if (!container->Load()) return nullptr;
    std::unique_ptr<TNewsPage> page(new TNewsPage(std::move(container)));
    // The size must be set before Draw, which takes its clip from the bitmap's bounds.
    page->picture_.SetSize(width, height);
    page->container_->Draw(page->picture_);
    return page;
  } catch (const std::exception&) {
    // Running out of memory lands here too; the unique_ptrs have already released what was half
    // built.
    return nullptr;
  }
}

std::string TNewsPage::LinkAt(int x, int y) { return container_->LinkAt(x, y); }

// Goes through the full lookup, so the hand pointer appears exactly where LinkAt gives an address.
bool TNewsPage::IsLinkAt(int x, int y) { return !container_->LinkAt(x, y).empty(); }
