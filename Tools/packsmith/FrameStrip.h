#pragma once
// The animated button's frame strip, made from plain frames and taken apart again.
//
// A strip is an 8-bit RGB or RGBA PNG one frame wide and N frames tall. Strip 0
// (the top frame-height rows) is frame 0 as it is, alpha included; strip k >= 1
// holds in its three colour bytes per pixel the bytewise XOR of frame k and frame
// k - 1. Every frame has the alpha of strip 0, so strips k >= 1 carry strip 0's
// alpha too (unused by the reader). The launcher's reader is TImgBtn::preprocess
// (Skin/ImgBtn.h). Any thread.

#include <cstdint>
#include <vector>

#include "Framework/Graphics/PngImage.h"

namespace packsmith {

// Builds a strip from `frames` (at least one, all of one size). The strip is RGBA
// when any frame carries transparency, else RGB; frames of other formats are
// converted to 8 bits a channel (8-bit RGB and RGBA frames keep their bytes
// exactly). Throws platform::Exception naming the frame when there is no frame,
// when sizes differ, or when a frame's alpha differs from frame 0's (a strip
// carries only frame 0's alpha).
platform::TPngImage BuildFrameStrip(const std::vector<platform::TPngImage>& frames);

// Takes a strip of `frame_count` frames apart. The frames have the strip's colour
// type (8-bit RGB or RGBA). Throws platform::Exception when the strip is not 8-bit
// RGB or RGBA, when `frame_count` is 0, or when the strip's height is not a
// multiple of `frame_count`.
std::vector<platform::TPngImage> SplitFrameStrip(const platform::TPngImage& strip, std::uint32_t frame_count);

}  // namespace packsmith
