/*
 * Joins animation frames into one tall strip image and splits such a strip again. Building checks
 * all sizes first, then stores frame 0 as it is and each later frame as the XOR of its colour
 * bytes with the frame before. Splitting runs the other way: it keeps one working frame and XORs
 * the next part into it, so frames can only be recovered in order from the top. Alpha is not XORed
 * in either direction, which is why building refuses frames whose alpha differs from frame 0's.
 */
#include "Tools/packsmith/FrameStrip.h"

#include <string>

#include "Framework/Exception.h"

namespace packsmith {
namespace {

using platform::TPngColorType;
using platform::TPngImage;
using platform::TRgba;

// `frame` as 8-bit RGB or RGBA (`channels` 3 or 4), rows back to back.
std::vector<std::uint8_t> EightBitPixels(const TPngImage& frame, std::size_t channels) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::size_t{frame.Width()} * frame.Height() * channels);
  std::vector<TRgba> row(frame.Width());
  for (std::uint32_t y = 0; y < frame.Height(); ++y) {
    frame.ReadRowRgba(y, row);
    for (const TRgba& pixel : row) {
      bytes.push_back(pixel.r);
      bytes.push_back(pixel.g);
      bytes.push_back(pixel.b);
      // With 3 channels alpha is dropped; BuildFrameStrip asks for that only when no frame reports
      // alpha.
      if (channels == 4) bytes.push_back(pixel.a);
    }
  }
  return bytes;
}

}  // namespace

TPngImage BuildFrameStrip(const std::vector<TPngImage>& frames) {
  if (frames.empty()) throw platform::Exception("a strip needs at least one frame");
  const std::uint32_t width = frames[0].Width(), height = frames[0].Height();
  bool alpha = false;
  // Sizes and alpha are settled for all frames before a pixel is converted, because one frame with
  // alpha gives the whole strip four channels.
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].Width() != width || frames[k].Height() != height) {
      throw platform::Exception("frame " + std::to_string(k) + " is " + std::to_string(frames[k].Width()) + " x " +
                                std::to_string(frames[k].Height()) + ", frame 0 is " + std::to_string(width) + " x " +
                                std::to_string(height) + "; all frames must have one size");
    }
    alpha = alpha || frames[k].HasAlpha();
  }
  // Multiplied in 64 bits so that a large product cannot wrap and slip under the limit; the cast
  // to 32 bits below relies on this check. 48 frames of height 57 make 2736.
  const std::uint64_t strip_height = std::uint64_t{height} * frames.size();
  if (strip_height > TPngImage::kMaxSide) {
    throw platform::Exception(std::to_string(frames.size()) + " frames of height " + std::to_string(height) +
                              " make a strip taller than the launcher takes (" + std::to_string(TPngImage::kMaxSide) +
                              " pixels)");
  }
  const std::size_t channels = alpha ? 4 : 3;
  TPngImage strip = TPngImage::Create(alpha ? TPngColorType::RGBA : TPngColorType::RGB, 8, width,
                                      static_cast<std::uint32_t>(strip_height));
  // Also the distance between frames in the strip, whose rows lie back to back: 330 x 57 in RGBA
  // is 75240 bytes, so frame 2 starts at byte 150480.
  const std::size_t frame_bytes = std::size_t{width} * height * channels;
  const std::vector<std::uint8_t> first = EightBitPixels(frames[0], channels);
  std::vector<std::uint8_t> previous = first;
  std::uint8_t* out = strip.Pixels().data();
  std::copy(first.begin(), first.end(), out);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const std::vector<std::uint8_t> current = EightBitPixels(frames[k], channels);
    std::uint8_t* target = out + k * frame_bytes;
    for (std::size_t i = 0; i < frame_bytes; ++i) {
      const bool alpha_byte = channels == 4 && i % 4 == 3;
      if (!alpha_byte) {
        // XOR undoes itself: 0x50 followed by 0x53 stores 0x03, and 0x50 ^ 0x03 gives 0x53 back.
        // Equal bytes store 0.
        target[i] = static_cast<std::uint8_t>(current[i] ^ previous[i]);
        continue;
      }
      if (current[i] != first[i]) {
        // Turns the byte index into a position for the message: at width 330, byte 1327 is pixel
        // 331, which is (1, 1).
        const std::size_t pixel = i / 4;
        throw platform::Exception("frame " + std::to_string(k) + "'s alpha differs from frame 0's at pixel (" +
                                  std::to_string(pixel % width) + ", " + std::to_string(pixel / width) +
                                  "); every frame of a strip has the alpha of frame 0");
      }
      target[i] = first[i];
    }
    // Keeps the plain frame, not the XORed bytes in the strip, because the next difference is
    // taken against what the reader will have rebuilt.
    previous = current;
  }
  return strip;
}

std::vector<TPngImage> SplitFrameStrip(const TPngImage& strip, std::uint32_t frame_count) {
  const bool rgb = strip.ColorType() == TPngColorType::RGB, rgba = strip.ColorType() == TPngColorType::RGBA;
  // The XOR below works on whole bytes and finds alpha by its place in each group of four, which
  // holds only for these two formats.
  if (strip.BitDepth() != 8 || !(rgb || rgba)) {
    throw platform::Exception("a frame strip is an 8-bit RGB or RGBA PNG; this one is " +
                              std::to_string(strip.BitDepth()) + "-bit colour type " +
                              std::to_string(static_cast<int>(strip.ColorType())));
  }
  // Must come before the remainder and the division below, which would divide by zero.
  if (frame_count == 0) throw platform::Exception("the number of frames must be at least 1");
  if (strip.Height() % frame_count != 0) {
    throw platform::Exception("the strip is " + std::to_string(strip.Height()) + " pixels tall, which is not " +
                              std::to_string(frame_count) + " frames of one height");
  }
  const std::uint32_t height = strip.Height() / frame_count;
  const std::size_t channels = rgba ? 4 : 3;
  std::vector<TPngImage> frames;
  TPngImage frame = strip;
  // The working frame starts as a copy of the strip cut to its first `height` rows, which is frame
  // 0, and so has the strip's colour type.
  frame.CutTo(strip.Width(), height);
  // The exit sits between storing a frame and computing the next, because after the last frame
  // there are no further strip rows to read. One frame returns the strip itself as a single image.
  for (std::uint32_t k = 0;; ++k) {
    frames.push_back(frame);
    if (k + 1 >= frame_count) break;
    // Frame k+1 is frame k with strip k+1's colour bytes XORed in; alpha stays.
    for (std::uint32_t y = 0; y < height; ++y) {
      const auto target = frame.Row(y);
      const auto source = strip.Row(height * (k + 1) + y);
      for (std::size_t i = 0; i < target.size(); ++i) {
        if (channels == 3 || i % 4 != 3) target[i] ^= source[i];
      }
    }
  }
  return frames;
}

}  // namespace packsmith
