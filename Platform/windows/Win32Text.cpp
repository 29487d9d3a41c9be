/*
 * Registers fonts from memory and draws labels with them through GDI. RegisterFont records a
 * font's family and lower-cased names; DrawText looks the face up among them, takes a cached
 * handle for the height, lets GDI draw into a temporary bitmap and blends that into the target.
 * With no font registered, DrawText leaves the target unchanged.
 */
#include "Platform/windows/Win32Text.h"

#include <algorithm>
#include <cctype>

#include "Framework/FontNames.h"
#include "Framework/Graphics/Canvas.h"
#include "Platform/windows/Wide.h"

namespace platform::win32 {
namespace {

// Works byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

GdiTextRenderer::~GdiTextRenderer() {
  for (auto& [key, font] : open_fonts_) DeleteObject(font);
  // The registrations end with the process; removing them first is tidy.
  for (HANDLE registration : registrations_) RemoveFontMemResourceEx(registration);
}

bool GdiTextRenderer::RegisterFont(std::span<const std::uint8_t> bytes) {
  const auto names = ReadFontNames(bytes);
  if (!names || bytes.empty()) return false;
  DWORD installed = 0;
  // AddFontMemResourceEx copies the bytes; the font stays private to the process.
  HANDLE registration = AddFontMemResourceEx(const_cast<std::uint8_t*>(bytes.data()),
                                             static_cast<DWORD>(bytes.size()), nullptr, &installed);
  if (registration == nullptr || installed == 0) return false;
  registrations_.push_back(registration);
  RegisteredFont font;
  font.gdi_family = win::Wide(names->gdiFamily);
  for (const std::string& name : names->names) font.names.push_back(Lower(name));
  fonts_.push_back(std::move(font));
  return true;
}

// The result points into fonts_, so a later RegisterFont may invalidate it; DrawText uses it only
// within one call.
const GdiTextRenderer::RegisteredFont* GdiTextRenderer::FindFont(const std::string& face) const {
  const std::string wanted = Lower(face);
  for (const RegisteredFont& font : fonts_) {
    if (std::find(font.names.begin(), font.names.end(), wanted) != font.names.end()) return &font;
  }
  // Faces the launcher does not carry use the embedded font, as on Linux.
  return fonts_.empty() ? nullptr : &fonts_.front();
}

HFONT GdiTextRenderer::OpenFont(const RegisteredFont& font, int height) {
  const auto key = std::make_pair(font.gdi_family, height);
  if (auto found = open_fonts_.find(key); found != open_fonts_.end()) return found->second;
  // A negative height asks for the character height (the em) in pixels: the size
  // the form gives. Greyscale antialiasing: the coverage becomes the text's alpha.
  HFONT opened = CreateFontW(-std::max(1, height), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                             font.gdi_family.c_str());
  // The map owns the handle until the destructor. A failure is not stored, so the next call tries
  // again.
  if (opened != nullptr) open_fonts_[key] = opened;
  return opened;
}

void GdiTextRenderer::DrawText(TBitmap& target, const TRect& bounds, const TRect& clip, std::string_view text,
                               const TextStyle& style) {
  // Only this part of the target is written, while the text is laid out in the whole of bounds, so
  // clipping never shifts or rewraps it.
  const TRect area = Intersect(Intersect(bounds, clip), target.Bounds());
  if (text.empty() || area.IsEmpty()) return;
  const RegisteredFont* font = FindFont(style.face);
  if (font == nullptr) return;
  HFONT handle = OpenFont(*font, style.height);
  if (handle == nullptr) return;

  // White text on black in a top-down 32-bit section of the label's size.
  const int width = static_cast<int>(bounds.Width()), height = static_cast<int>(bounds.Height());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc == nullptr || section == nullptr) {
    if (section != nullptr) DeleteObject(section);
    if (dc != nullptr) DeleteDC(dc);
    return;
  }
  // The previous objects are kept because a bitmap or font must not be deleted while a device
  // context has it selected.
  HGDIOBJ old_bitmap = SelectObject(dc, section);
  HGDIOBJ old_font = SelectObject(dc, handle);
  std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(width) * height, 0u);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  UINT format = DT_NOPREFIX | DT_TOP;
  format |= style.alignment == TextAlignment::Right ? DT_RIGHT : style.alignment == TextAlignment::Center ? DT_CENTER : DT_LEFT;
  format |= style.wrap == WordWrap::On ? DT_WORDBREAK : DT_SINGLELINE;
  RECT rect{0, 0, width, height};
  std::wstring wide = win::Wide(text);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format);
  // GDI may batch its drawing; the flush makes sure the text is in the section's memory before the
  // loop reads it.
  GdiFlush();

  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  for (std::int64_t y = area.Top; y < area.Bottom; ++y) {
    auto row = target.Row(static_cast<int>(y));
    // The section starts at the corner of bounds, not of the target, and 32-bit rows have no
    // padding. With bounds.Top 10, width 100 and y 12, the row starts at byte 2 * 100 * 4 = 800.
    const std::uint8_t* source = pixels + (y - bounds.Top) * width * 4;
    for (std::int64_t x = area.Left; x < area.Right; ++x) {
      // White text on black with grey antialiasing has equal colour bytes, so one of them gives
      // the coverage.
      const std::uint8_t coverage = source[(x - bounds.Left) * 4 + 1];  // green
      if (coverage == 0) continue;
      // Scales coverage by the colour's own opacity: 128 with a colour alpha of 128 gives 16384 /
      // 255 = 64.
      const auto alpha = static_cast<std::uint8_t>(coverage * style.colour.a / 255);
      auto& pixel = row[static_cast<std::size_t>(x)];
      pixel = BlendOver(pixel, TRgba{style.colour.r, style.colour.g, style.colour.b, alpha});
    }
  }
  // The font is only deselected, since open_fonts_ keeps it for later labels; the section goes
  // with this call.
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteObject(section);
  DeleteDC(dc);
}

}  // namespace platform::win32
