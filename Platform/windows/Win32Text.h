#pragma once
// Label text with GDI: fonts registered from memory with AddFontMemResourceEx
// (private to the process), drawn antialiased into a grey coverage mask and
// blended in the label's colour over the composed pixels. Main thread.
//
// A face that the launcher did not register (Tahoma, Cambria in the form) uses
// the first registered font, as the Linux window does, so that both windows look
// the same.

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Window.h"

namespace platform::win32 {

class GdiTextRenderer : public ITextRenderer {
 public:
  GdiTextRenderer() = default;
  ~GdiTextRenderer() override;
  GdiTextRenderer(const GdiTextRenderer&) = delete;
  GdiTextRenderer& operator=(const GdiTextRenderer&) = delete;

  bool RegisterFont(std::span<const std::uint8_t> bytes) override;
  void DrawText(TBitmap& target, const TRect& bounds, const TRect& clip, std::string_view text,
                const TextStyle& style) override;

 private:
  struct RegisteredFont {
    std::wstring gdi_family;  // the name CreateFontW knows the face by
    std::vector<std::string> names;  // every name a label may give (lower case)
  };
  const RegisteredFont* FindFont(const std::string& face) const;
  HFONT OpenFont(const RegisteredFont& font, int height);

  std::vector<HANDLE> registrations_;
  std::vector<RegisteredFont> fonts_;
  std::map<std::pair<std::wstring, int>, HFONT> open_fonts_;
};

}  // namespace platform::win32
