// Test runner entry: the test's main thread is the program's main thread, so that
// synchronous calls from workers run when a test waits for them.
#include <gtest/gtest.h>

#include "Framework/MainThread.h"

int main(int argc, char** argv) {
  platform::MainThreadQueue::Instance().BindToCurrentThread();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
