// The per-case watchdog: it ends a case that keeps the processor busy past its bound, and does not
// count the time a case spends waiting (a busy machine is not a hang).
#include <gtest/gtest.h>

#include <thread>

#include "CaseTimer.h"

namespace {

TEST(CaseTimerDeathTest, CaseThatKeepsTheProcessorBusyIsEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        hostile::CaseTimer timer(std::chrono::seconds(1));
        timer.Start("busy");
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      },
      testing::ExitedWithCode(124), "HANG: the case \"busy\" used more than its bound of 1 s");
}

TEST(CaseTimer, WaitingIsNotCounted) {
  hostile::CaseTimer timer(std::chrono::seconds(1));
  timer.Start("sleeping");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  timer.Stop();
  SUCCEED();  // still running: the watchdog would have ended the process
}

}  // namespace
