// The progress reporter: the UI update record and its apply, the buttons, and the
// progress steps of the list and file transfers. The test thread is the main
// thread, so every synchronous apply runs inline.
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/ProgressReporter.h"
#include "Skin/ImgBtn.h"
#include "Core/FileUtils.h"

namespace {

using testing_support::TaskbarRecorder;
using testing_support::UpdateRunWindow;

constexpr std::int64_t kSecond = 1'000'000'000;

class ProgressReporterTest : public ::testing::Test {
 protected:
  UpdateRunWindow window;
  TaskbarRecorder taskbarRecorder;
  platform::ITaskbarProgress* taskbar = &taskbarRecorder;
  const DownloadSettings settings = window.Settings("http://127.0.0.1:9/");
  std::int64_t now = 0;
  platform::ScopedCounterSource clock{[this] { return now; }};
  ProgressReporter run{settings, &taskbar};
};

TEST_F(ProgressReporterTest, ApplyShowsPendingValuesOnceAndControlChangesFirst) {
  run.Record().SetStatusIndex(-4);
  run.SetTransferLabelsVisible(false);
  run.Record().SetStatusText("Downloading a.pak").SetFilePosition(5).SetFileMax(10);
  // Nothing reaches a control before the apply.
  EXPECT_EQ(window.status.Tag(), 1);
  EXPECT_TRUE(window.size.Visible());
  EXPECT_EQ(window.fileBar.Position(), 0);

  run.ApplyUiUpdate();
  EXPECT_EQ(window.status.Tag(), -4);
  EXPECT_EQ(window.status.Caption(), "Downloading a.pak");
  EXPECT_FALSE(window.size.Visible());
  EXPECT_FALSE(window.speed.Visible());
  EXPECT_EQ(window.fileBar.Position(), 5);
  EXPECT_EQ(window.fileBar.Max(), 10);

  // An applied value is not applied again: a control changed since keeps its state.
  window.fileBar.SetPosition(9);
  window.status.SetTag(6);
  window.size.Show();
  run.Record().SetSpeedText("1 KB/s");
  run.ApplyUiUpdate();
  EXPECT_EQ(window.fileBar.Position(), 9);
  EXPECT_EQ(window.status.Tag(), 6);
  EXPECT_TRUE(window.size.Visible());
  EXPECT_EQ(window.speed.Caption(), "1 KB/s");
}

TEST_F(ProgressReporterTest, TaskbarFollowsTheTotalBarBeforeAPendingMaximum) {
  window.totalBar.SetMax(100);
  run.Record().SetTotalPosition(40).SetTotalMax(400);
  run.ApplyUiUpdate();
  ASSERT_EQ(taskbarRecorder.values.size(), 1u);
  EXPECT_EQ(taskbarRecorder.values[0].completed, 40u);
  EXPECT_EQ(taskbarRecorder.values[0].total, 100u);
  EXPECT_EQ(window.totalBar.Max(), 400);

  run.Record().SetTotalPosition(80);
  run.ApplyUiUpdate();
  EXPECT_EQ(taskbarRecorder.values.back().total, 400u);

  // Only a total position change reaches the taskbar.
  run.Record().SetFilePosition(3);
  run.ApplyUiUpdate();
  EXPECT_EQ(taskbarRecorder.values.size(), 2u);
}

TEST_F(ProgressReporterTest, ButtonsFollowTheFlag) {
  run.SetButtonsEnabled(true);
  EXPECT_TRUE(window.startButton.Enabled());
  EXPECT_TRUE(window.fullCheckButton.Enabled());
  run.SetButtonsEnabled(false);
  EXPECT_FALSE(window.startButton.Enabled());
  EXPECT_FALSE(window.fullCheckButton.Enabled());
}

TEST_F(ProgressReporterTest, FirstFileOfAStageIsShownAtOnceLaterFilesWithTheirChunk) {
  window.size.Hide();
  window.speed.Hide();
  window.speed.SetCaption("5 KB/s");
  File first(false, false, "data\\first.pak", "00000000000000000000000000000000", 700, 0);
  run.FileStarted(first, true);
  EXPECT_EQ(window.status.Tag(), -4);
  EXPECT_EQ(window.status.Caption(), "Downloading data\\first.pak");
  EXPECT_TRUE(window.size.Visible());
  EXPECT_TRUE(window.speed.Visible());
  EXPECT_EQ(window.fileBar.Max(), 700);
  EXPECT_EQ(window.speed.Caption(), "");

  File second(false, false, "second.pak", "00000000000000000000000000000000", 300, 0);
  run.FileStarted(second, false);
  EXPECT_EQ(window.status.Caption(), "Downloading data\\first.pak");
  run.SetPlannedTotal(1000);
  run.ChunkReceived(10, 4);
  EXPECT_EQ(window.status.Caption(), "Downloading second.pak");
  EXPECT_EQ(window.status.Tag(), -4);
  EXPECT_EQ(window.fileBar.Max(), 300);
  EXPECT_EQ(window.fileBar.Position(), 4);
}

TEST_F(ProgressReporterTest, ChunkProgressShowsSizesAndPercentageOfThePlan) {
  run.SetPlannedTotal(3'000'000'000);
  run.ChunkReceived(1'400'000, 1'400'000);
  EXPECT_EQ(run.ReceivedCount(), 1'400'000);
  EXPECT_EQ(window.totalBar.Position(), 1'400'000);
  EXPECT_EQ(window.size.Caption(), "1 MB / 3.0 GB");
  EXPECT_EQ(window.percent.Caption(), "0%");
}

TEST_F(ProgressReporterTest, SpeedIsMeasuredOverIntervalsLongerThanOneSecond) {
  run.SetPlannedTotal(10'000'000);
  window.speed.SetCaption("earlier");
  run.StartSpeedClock();
  now = kSecond / 2;
  run.ChunkReceived(300'000, 0);
  now = kSecond;  // exactly one second: not more than one
  run.ChunkReceived(300'000, 0);
  EXPECT_EQ(window.speed.Caption(), "earlier");

  now = 2 * kSecond;
  run.ChunkReceived(400'000, 0);
  EXPECT_EQ(window.speed.Caption(), "500 KB/s");  // 1,000,000 bytes in 2 s

  // The next interval counts only what arrived since the last sample.
  now = 2 * kSecond + kSecond / 2;
  run.ChunkReceived(4'000'000, 0);
  EXPECT_EQ(window.speed.Caption(), "500 KB/s");
  now = 4 * kSecond;
  run.ChunkReceived(2'000'000, 0);
  EXPECT_EQ(window.speed.Caption(), "3.0 MB/s");  // 6,000,000 bytes in 2 s
}

TEST_F(ProgressReporterTest, PercentageWaitsForAPlan) {
  window.percent.SetCaption("earlier");
  run.SetPlannedTotal(0);
  run.ChunkReceived(100, 100);
  EXPECT_EQ(window.percent.Caption(), "earlier");
}

TEST_F(ProgressReporterTest, ListLengthGoesToBothBars) {
  window.fileBar.SetPosition(7);
  window.totalBar.SetPosition(7);
  run.ListLengthKnown(2'500'000);
  EXPECT_EQ(window.fileBar.Position(), 0);
  EXPECT_EQ(window.fileBar.Max(), 2'500'000);
  EXPECT_EQ(window.totalBar.Position(), 0);
  EXPECT_EQ(window.totalBar.Max(), 2'500'000);
}

TEST_F(ProgressReporterTest, ListProgressShowsTheAverageSpeedAndTheBarsMaximumAsShown) {
  window.totalBar.SetMax(2'500'000);
  window.speed.SetCaption("earlier");
  run.StartSpeedClock();
  now = 0;  // no time has passed: no speed yet
  run.ListReceived(600'000);
  EXPECT_EQ(window.speed.Caption(), "earlier");
  now = kSecond / 2;
  run.ListReceived(1'200'000);
  EXPECT_EQ(window.fileBar.Position(), 1'200'000);
  EXPECT_EQ(window.totalBar.Position(), 1'200'000);
  EXPECT_EQ(window.size.Caption(), "1.2 MB / 2.5 MB");
  EXPECT_EQ(window.speed.Caption(), "2.4 MB/s");

  // The size text is measured against the maximum the bar shows when the record
  // is applied, which a length arriving in the same apply has already changed.
  run.Record().SetTotalMax(5'000'000);
  run.ListReceived(1'500'000);
  EXPECT_EQ(window.size.Caption(), "1.5 MB / 5.0 MB");
}

}  // namespace
