// The watchdog behind the per-case bound on processor time.
#include "CaseTimer.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "RunProgram.h"

namespace hostile {
namespace {

// Watch samples at this interval, so a case over its bound is ended up to about 200 ms late.
constexpr std::chrono::milliseconds kPollInterval{200};

std::chrono::nanoseconds FromTimeval(const timeval& value) {
  return std::chrono::seconds(value.tv_sec) + std::chrono::microseconds(value.tv_usec);
}

}  // namespace

// Adds user and system time of the children to this process's own clock. The system counts a child
// only once it has ended and been waited for.
std::chrono::nanoseconds ProcessorTimeUsed() {
  timespec own{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  return std::chrono::seconds(own.tv_sec) + std::chrono::nanoseconds(own.tv_nsec) +
         FromTimeval(children.ru_utime) + FromTimeval(children.ru_stime);
}

// The watcher starts running during construction, so watcher_ has to stay the last member
// declared: the mutex, condition and flags it reads must exist first.
CaseTimer::CaseTimer(std::chrono::seconds bound) : bound_(bound), watcher_([this] { Watch(); }) {}

CaseTimer::~CaseTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the change cannot fall between Watch's test and its wait, which
    // would lose the wake-up and leave join waiting forever.
    quit_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void CaseTimer::Start(std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::move(name);
    startCpu_ = ProcessorTimeUsed();
    startClock_ = std::chrono::steady_clock::now();
    running_ = true;
  }
  changed_.notify_all();
}

void CaseTimer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

// Watch calls this with mutex_ held, so name_ cannot change meanwhile. _Exit runs no destructors
// or exit handlers, which could block on the stuck case.
void CaseTimer::Fail(const std::string& why) {
  std::string text = "\nHANG: the case \"" + name_ + "\" " + why + "\n";
  // Written straight to the descriptor: the C stream may be captured by the case.
  ssize_t written = ::write(2, text.data(), text.size());
  (void)written;
  std::_Exit(124);
}

void CaseTimer::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!running_) {
      changed_.wait(lock);
      continue;
    }
    changed_.wait_for(lock, kPollInterval);
    // The wait released the mutex, so the case may have stopped meanwhile; the state is tested
    // again before measuring.
    if (!running_ || quit_) continue;
    const std::string bound = std::to_string(bound_.count());
    if (ProcessorTimeUsed() - startCpu_ > bound_) {
      Fail("used more than its bound of " + bound + " s of processor time");
    }
    if (std::chrono::steady_clock::now() - startClock_ > bound_ * kolmtest::kClockBackstopFactor) {
      Fail("was still running after " + std::to_string(bound_.count() * kolmtest::kClockBackstopFactor) +
           " s without using its " + bound + " s of processor time (blocked)");
    }
  }
}

CaseTimer& SharedCaseTimer() {
  static CaseTimer timer(kCaseBound);
  return timer;
}

}  // namespace hostile
