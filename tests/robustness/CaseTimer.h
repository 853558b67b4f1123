// A time bound per test case: a watchdog thread ends the process, naming the case, when one case
// runs past its bound, so a hang fails the test quickly and says where.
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

  // Starts the clock for the named case; the next Start or the destructor stops it.
  void Start(std::string name);
  void Stop();

 private:
  void Watch();

  std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  bool running_ = false;
  bool quit_ = false;
  std::thread watcher_;
};

// The bound every case of these tests gets: far above what a sound case takes under the
// sanitizers on a slow machine, far below CTest's own limit.
constexpr std::chrono::seconds kCaseBound{20};

// The one timer of the test program, with that bound.
CaseTimer& SharedCaseTimer();

}  // namespace hostile

#endif
