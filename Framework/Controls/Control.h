#pragma once
// TControl: the least of the class library's control that the launcher's units
// need: a name, bounds, visibility, the enabled state and the Tag. Controls are
// main-thread objects; other threads reach them only through the main-thread queue
// (builds with thread checks stop a change made from another thread).

#include <cstdint>
#include <string>

namespace platform {

class TControl {
 public:
  TControl() = default;
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  virtual bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // A free integer the form gives meaning to (message index, drag handle, language).
  std::int64_t Tag() const { return tag_; }
  void SetTag(std::int64_t tag);

  // Asks for the control to be drawn again at the next paint of its window.
  virtual void Invalidate();
  std::uint64_t InvalidationCount() const { return invalidations_; }

 protected:
  // Called after the bounds changed.
  virtual void Resized() {}

 private:
  std::string name_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::int64_t tag_ = 0;
  std::uint64_t invalidations_ = 0;
};

}  // namespace platform
