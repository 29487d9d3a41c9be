// The UI update record and its apply, the progress steps of the streaming
// transfer, and the callbacks of the list transfer. The test thread is the main
// thread, so every synchronous apply runs inline.
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Units/DownloaderThread.h"

namespace {

using testing_support::TaskbarRecorder;
using testing_support::UpdateRunWindow;

constexpr std::int64_t kSecond = 1'000'000'000;

class UiUpdateTest : public ::testing::Test {
 protected:
  UpdateRunWindow window;
  double storedTime = 0;
  TaskbarRecorder taskbarRecorder;
  platform::ITaskbarProgress* taskbar = &taskbarRecorder;
  TDownloaderThread run{&storedTime, &taskbar, window.Settings("http://127.0.0.1:9/")};
  std::int64_t now = 0;
  platform::ScopedCounterSource clock{[this] { return now; }};
};

TEST_F(UiUpdateTest, ApplyShowsPendingValuesOnceAndControlChangesFirst) {
  run.SetStatusIndex(-4);
  run.SetTransferLabelsVisible(false);
  run.ui.SetStatusText("Downloading a.pak").SetFilePosition(5).SetFileMax(10);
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
  run.ui.SetSpeedText("1 KB/s");
  run.ApplyUiUpdate();
  EXPECT_EQ(window.fileBar.Position(), 9);
  EXPECT_EQ(window.status.Tag(), 6);
  EXPECT_TRUE(window.size.Visible());
  EXPECT_EQ(window.speed.Caption(), "1 KB/s");
}

TEST_F(UiUpdateTest, TaskbarFollowsTheTotalBarBeforeAPendingMaximum) {
  window.totalBar.SetMax(100);
  run.ui.SetTotalPosition(40).SetTotalMax(400);
  run.ApplyUiUpdate();
  ASSERT_EQ(taskbarRecorder.values.size(), 1u);
  EXPECT_EQ(taskbarRecorder.values[0].completed, 40u);
  EXPECT_EQ(taskbarRecorder.values[0].total, 100u);
  EXPECT_EQ(window.totalBar.Max(), 400);

  run.ui.SetTotalPosition(80);
  run.ApplyUiUpdate();
  EXPECT_EQ(taskbarRecorder.values.back().total, 400u);

  // Only a total position change reaches the taskbar.
  run.ui.SetFilePosition(3);
  run.ApplyUiUpdate();
  EXPECT_EQ(taskbarRecorder.values.size(), 2u);
}

TEST_F(UiUpdateTest, ButtonsFollowTheFlag) {
  run.buttonsEnabled = true;
  run.ApplyButtons();
  EXPECT_TRUE(window.startButton.Enabled());
  EXPECT_TRUE(window.fullCheckButton.Enabled());
  run.buttonsEnabled = false;
  run.ApplyButtonsSynchronously();
  EXPECT_FALSE(window.startButton.Enabled());
  EXPECT_FALSE(window.fullCheckButton.Enabled());
}

TEST_F(UiUpdateTest, FirstFileOfAStageIsShownAtOnceLaterFilesWithTheirChunk) {
  window.size.Hide();
  window.speed.Hide();
  window.speed.SetCaption("5 KB/s");
  File first(false, false, "data\\first.pak", "00000000000000000000000000000000", 700, 0);
  run.receivedAtSampleStart = 99;
  run.ReportFileStart(first, true);
  EXPECT_EQ(window.status.Tag(), -4);
  EXPECT_EQ(window.status.Caption(), "Downloading data\\first.pak");
  EXPECT_TRUE(window.size.Visible());
  EXPECT_TRUE(window.speed.Visible());
  EXPECT_EQ(window.fileBar.Max(), 700);
  EXPECT_EQ(window.speed.Caption(), "");
  EXPECT_EQ(run.receivedAtSampleStart, 0);

  File second(false, false, "second.pak", "00000000000000000000000000000000", 300, 0);
  run.ReportFileStart(second, false);
  EXPECT_EQ(window.status.Caption(), "Downloading data\\first.pak");
  run.plannedTotal = 1000;
  run.ReportChunkProgress(10, 4);
  EXPECT_EQ(window.status.Caption(), "Downloading second.pak");
  EXPECT_EQ(window.status.Tag(), -4);
  EXPECT_EQ(window.fileBar.Max(), 300);
  EXPECT_EQ(window.fileBar.Position(), 4);
}

TEST_F(UiUpdateTest, ChunkProgressShowsSizesAndPercentageOfThePlan) {
  run.plannedTotal = 3'000'000'000;
  run.ReportChunkProgress(1'400'000, 1'400'000);
  EXPECT_EQ(run.receivedCount, 1'400'000);
  EXPECT_EQ(window.totalBar.Position(), 1'400'000);
  EXPECT_EQ(window.size.Caption(), "1 MB / 3.0 GB");
  EXPECT_EQ(window.percent.Caption(), "0%");
}

TEST_F(UiUpdateTest, SpeedIsMeasuredOverIntervalsLongerThanOneSecond) {
  run.plannedTotal = 10'000'000;
  window.speed.SetCaption("earlier");
  run.sampleStart = 0;
  now = kSecond / 2;
  run.ReportChunkProgress(300'000, 0);
  now = kSecond;  // exactly one second: not more than one
  run.ReportChunkProgress(300'000, 0);
  EXPECT_EQ(window.speed.Caption(), "earlier");

  now = 2 * kSecond;
  run.ReportChunkProgress(400'000, 0);
  EXPECT_EQ(window.speed.Caption(), "500 KB/s");  // 1,000,000 bytes in 2 s
  EXPECT_EQ(run.sampleStart, 2 * kSecond);
  EXPECT_EQ(run.receivedAtSampleStart, 1'000'000);

  // The next interval counts only what arrived since the last sample.
  now = 2 * kSecond + kSecond / 2;
  run.ReportChunkProgress(4'000'000, 0);
  EXPECT_EQ(window.speed.Caption(), "500 KB/s");
  now = 4 * kSecond;
  run.ReportChunkProgress(2'000'000, 0);
  EXPECT_EQ(window.speed.Caption(), "3.0 MB/s");  // 6,000,000 bytes in 2 s
}

TEST_F(UiUpdateTest, PercentageWaitsForAPlan) {
  window.percent.SetCaption("earlier");
  run.plannedTotal = 0;
  run.ReportChunkProgress(100, 100);
  EXPECT_EQ(window.percent.Caption(), "earlier");
}

TEST_F(UiUpdateTest, ListHeaderShowsContentLengthOnBothBars) {
  window.fileBar.SetPosition(7);
  window.totalBar.SetPosition(7);
  std::string lower = "content-length: 500\r\n";
  EXPECT_EQ(ListHeaderCallback(lower.data(), 1, lower.size(), &run), lower.size());
  EXPECT_EQ(window.totalBar.Max(), 100);
  EXPECT_EQ(window.fileBar.Position(), 7);

  std::string exact = "Content-Length: 2500000\r\n";
  EXPECT_EQ(ListHeaderCallback(exact.data(), 1, exact.size(), &run), exact.size());
  EXPECT_EQ(window.fileBar.Position(), 0);
  EXPECT_EQ(window.fileBar.Max(), 2'500'000);
  EXPECT_EQ(window.totalBar.Position(), 0);
  EXPECT_EQ(window.totalBar.Max(), 2'500'000);
}

TEST_F(UiUpdateTest, ListWriteAppendsAndShowsTheAverageSpeed) {
  window.totalBar.SetMax(2'500'000);
  window.speed.SetCaption("earlier");
  run.sampleStart = 0;
  std::string chunk(600'000, 'x');
  now = 0;  // no time has passed: no speed yet
  EXPECT_EQ(ListWriteCallback(chunk.data(), 1, chunk.size(), &run), chunk.size());
  EXPECT_EQ(window.speed.Caption(), "earlier");
  now = kSecond / 2;
  EXPECT_EQ(ListWriteCallback(chunk.data(), chunk.size(), 1, &run), chunk.size());
  EXPECT_EQ(run.listStream.size(), 1'200'000u);
  EXPECT_EQ(window.fileBar.Position(), 1'200'000);
  EXPECT_EQ(window.totalBar.Position(), 1'200'000);
  EXPECT_EQ(window.size.Caption(), "1.2 MB / 2.5 MB");
  EXPECT_EQ(window.speed.Caption(), "2.4 MB/s");
}

}  // namespace
