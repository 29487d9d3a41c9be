#pragma once
// The run's pending values for the window: bar positions and maxima, the four
// texts, and the control changes that are not values (status index, label
// visibility). Each setter stores its value and marks it dirty; the progress
// reporter shows what is dirty on the main thread and clears the marks.
//
// Written only by the run's thread; read by the main thread only while the run
// waits inside a synchronous apply.

#include <cstdint>
#include <optional>
#include <string>

class UiUpdate {
 public:
  UiUpdate& SetFilePosition(std::int64_t value) { return Mark(filePosition_, value); }
  UiUpdate& SetFileMax(std::int64_t value) { return Mark(fileMax_, value); }
  UiUpdate& SetTotalPosition(std::int64_t value) { return Mark(totalPosition_, value); }
  UiUpdate& SetTotalMax(std::int64_t value) { return Mark(totalMax_, value); }
  UiUpdate& SetStatusText(std::string text) { return Mark(statusText_, std::move(text)); }
  UiUpdate& SetSizeText(std::string text) { return Mark(sizeText_, std::move(text)); }
  UiUpdate& SetPercentText(std::string text) { return Mark(percentText_, std::move(text)); }
  UiUpdate& SetSpeedText(std::string text) { return Mark(speedText_, std::move(text)); }
  // The list transfer's size text, formatted on the main thread against the total
  // bar's maximum as it is then.
  UiUpdate& SetListReceived(std::int64_t received) { return Mark(listReceived_, received); }
  // Control changes, shown before the values so that a status text arrives with
  // its index.
  UiUpdate& SetStatusIndex(std::int64_t index) { return Mark(statusIndex_, index); }
  UiUpdate& SetSizeLabelVisible(bool visible) { return Mark(sizeLabelVisible_, visible); }
  UiUpdate& SetSpeedLabelVisible(bool visible) { return Mark(speedLabelVisible_, visible); }

 private:
  friend class ProgressReporter;

  template <typename T, typename V>
  UiUpdate& Mark(std::optional<T>& slot, V&& value) {
    slot = std::forward<V>(value);
    return *this;
  }

  // An engaged value is dirty.
  std::optional<std::int64_t> statusIndex_;
  std::optional<bool> sizeLabelVisible_;
  std::optional<bool> speedLabelVisible_;
  std::optional<std::int64_t> filePosition_;
  std::optional<std::int64_t> fileMax_;
  std::optional<std::int64_t> totalPosition_;
  std::optional<std::int64_t> totalMax_;
  std::optional<std::string> statusText_;
  std::optional<std::string> sizeText_;
  std::optional<std::string> percentText_;
  std::optional<std::string> speedText_;
  std::optional<std::int64_t> listReceived_;
};
