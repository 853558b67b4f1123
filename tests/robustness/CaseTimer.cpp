// The watchdog behind the per-case time bound.
#include "CaseTimer.h"

#include <unistd.h>

#include <cstdlib>

namespace hostile {

CaseTimer::CaseTimer(std::chrono::seconds bound) : bound_(bound), watcher_([this] { Watch(); }) {}

CaseTimer::~CaseTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void CaseTimer::Start(std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::move(name);
    deadline_ = std::chrono::steady_clock::now() + bound_;
    running_ = true;
  }
  changed_.notify_all();
}

void CaseTimer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

void CaseTimer::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!running_) {
      changed_.wait(lock);
      continue;
    }
    auto deadline = deadline_;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && running_ &&
        deadline_ == deadline && !quit_) {
      std::string text = "\nHANG: the case \"" + name_ + "\" ran past its time bound of " +
                         std::to_string(bound_.count()) + " s\n";
      // Written straight to the descriptor: the C stream may be captured by the case.
      ssize_t written = ::write(2, text.data(), text.size());
      (void)written;
      std::_Exit(124);
    }
  }
}

CaseTimer& SharedCaseTimer() {
  static CaseTimer timer(kCaseBound);
  return timer;
}

}  // namespace hostile
