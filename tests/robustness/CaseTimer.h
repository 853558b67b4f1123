// A bound per test case on the processor time it uses: a watchdog thread ends the process, naming
// the case, when one case uses more than its bound, so a hang fails the test quickly and says
// where. Processor time, not the clock: on a machine busy with other work a sound case waits for a
// processor but uses no more of it, while a hang keeps using it. A clock backstop many times the
// bound catches a case that blocks without using the processor.
#ifndef KOLM_CASE_TIMER_H
#define KOLM_CASE_TIMER_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace hostile {

class CaseTimer {
 public:
  explicit CaseTimer(std::chrono::seconds bound);
  ~CaseTimer();
  CaseTimer(const CaseTimer&) = delete;
  CaseTimer& operator=(const CaseTimer&) = delete;

  // Starts the count for the named case; the next Start or the destructor stops it.
  void Start(std::string name);
  void Stop();

 private:
  void Watch();
  [[noreturn]] void Fail(const std::string& why);

  std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  std::chrono::nanoseconds startCpu_{0};
  std::chrono::steady_clock::time_point startClock_;
  bool running_ = false;
  bool quit_ = false;
  std::thread watcher_;
};

// The processor time every case of these tests may use: far above what a sound case takes under
// the sanitizers, far below CTest's own limit.
constexpr std::chrono::seconds kCaseBound{20};

// Processor time this process and its finished children have used.
std::chrono::nanoseconds ProcessorTimeUsed();

// The one timer of the test program, with that bound.
CaseTimer& SharedCaseTimer();

}  // namespace hostile

#endif
