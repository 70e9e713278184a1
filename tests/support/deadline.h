#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A step that waits without a bound of its own, such as a teardown waiting for its worker
// threads. Should it not end within the limit, the test program fails there and then,
// naming the step, rather than sitting out ctest's limit.
class Deadline {
  public:
    Deadline(std::chrono::seconds limit, std::string step);
    // The step has ended.
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

  private:
    void watch(std::chrono::seconds limit, const std::string& step);

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};
