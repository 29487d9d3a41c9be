/*
 * Decides from an image's identifier what the window uses it for, and holds its size and format
 * against that use. RoleOf is the single source of that mapping; the description and the check
 * both build on it, so they agree on which identifiers are known.
 */
#include "Tools/common/SkinCheck.h"

#include "Framework/Exception.h"
#include "Tools/common/PngCheck.h"

namespace packsmith {
namespace {

using platform::TPngColorType;
using platform::TPngImage;

enum class Use { Background, FullCheck, StartAnimation, StartPicture };

// `language` is the offset added to the base identifiers, and is 0 for backgrounds, which have no
// language.
struct Role {
  Use use;
  std::int32_t language;
};

std::optional<Role> RoleOf(std::int32_t id) {
  if (id == -1 || id == -2 || id == -3) return Role{Use::Background, 0};
  // For 154, offset 0 leaves 154, which matches nothing, and offset 100 leaves 54, so it is the
  // Start animation of language 100. The offsets lie further apart than the range 50 to 55, so an
  // identifier fits at most one language.
  for (const std::int32_t language : {0, 100, 200}) {
    const std::int32_t n = id - language;
    if (n >= 50 && n <= 52) return Role{Use::FullCheck, language};
    if (n == 54) return Role{Use::StartAnimation, language};
    if (n == 53 || n == 55) return Role{Use::StartPicture, language};
  }
  return std::nullopt;
}

bool HasSize(const TPngImage& image, std::uint32_t width, std::uint32_t height) {
  return image.Width() == width && image.Height() == height;
}

// The frames are stacked in one column: the strip is one frame wide and kStartFrames frames high.
bool IsStartStrip(const TPngImage& image) {
  const bool rgb = image.ColorType() == TPngColorType::RGB || image.ColorType() == TPngColorType::RGBA;
  return rgb && image.BitDepth() == 8 && HasSize(image, kStartWidth, kStartHeight * kStartFrames);
}

std::string StripText() {
  return "an 8-bit RGB or RGBA frame strip of " + std::to_string(kStartFrames) + " frames of " +
         std::to_string(kStartWidth) + " x " + std::to_string(kStartHeight) + ", so " + std::to_string(kStartWidth) +
         " x " + std::to_string(kStartHeight * kStartFrames) + " (packsmith strip makes one from frames)";
}

}  // namespace

std::optional<std::string> SkinImageRole(std::int32_t id) {
  const auto role = RoleOf(id);
  if (!role) return std::nullopt;
  const std::string language = " for language " + std::to_string(role->language);
  switch (role->use) {
    case Use::Background: return "a window background";
    case Use::FullCheck: return "a Full check picture" + language;
    case Use::StartAnimation: return "the Start button's animation" + language;
    case Use::StartPicture: return "a Start button picture" + language;
  }
  return std::nullopt;
}

// Has three outcomes: nothing when the image fits, a note when the identifier has no known use,
// and an exception when it does not fit.
std::optional<std::string> CheckSkinImage(std::int32_t id, const TPngImage& image, const std::string& label) {
  const auto role = RoleOf(id);
  if (!role) {
    return label + ": identifier " + std::to_string(id) + " is not one the window asks for; packed unchecked";
  }
  // Each case returns if the image fits; otherwise it fills this with the requirement and falls
  // out to the throw.
  std::string must;
  switch (role->use) {
    case Use::Background: {
      // A palette image does not count, even if its palette has transparent entries.
      const bool alpha = image.ColorType() == TPngColorType::RGBA || image.ColorType() == TPngColorType::GreyAlpha;
      if (alpha && HasSize(image, kBackgroundWidth, kBackgroundHeight)) return std::nullopt;
      must = std::to_string(kBackgroundWidth) + " x " + std::to_string(kBackgroundHeight) +
             " with an alpha channel (RGBA or grey with alpha)";
      break;
    }
    case Use::FullCheck:
      if (HasSize(image, kFullCheckWidth, kFullCheckHeight)) return std::nullopt;
      must = std::to_string(kFullCheckWidth) + " x " + std::to_string(kFullCheckHeight);
      break;
    case Use::StartAnimation:
      if (IsStartStrip(image)) return std::nullopt;
      must = StripText();
      break;
    case Use::StartPicture:
      // A single picture may have any colour type and depth; only the strip form is restricted.
      if (HasSize(image, kStartWidth, kStartHeight) || IsStartStrip(image)) return std::nullopt;
      must = std::to_string(kStartWidth) + " x " + std::to_string(kStartHeight) + ", or " + StripText();
      break;
  }
  // Dereferencing the role is valid because RoleOf already knew this identifier above.
  throw platform::Exception(label + ": image " + std::to_string(id) + " is " + *SkinImageRole(id) + "; it is " +
                            DescribePng(image) + " but must be " + must);
}

}  // namespace packsmith
