#pragma once

#include <QSemaphore>
#include <memory>

// Keeps every thread of the aside pool busy until released: work a page hands
// aside waits meanwhile, so that a test sees what the page does without it. Work
// done on the page's own thread does not wait.
class HeldAside {
  public:
    HeldAside();
    ~HeldAside();
    HeldAside(const HeldAside&) = delete;
    HeldAside& operator=(const HeldAside&) = delete;

    void release();

  private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int threads_ = 0;
    bool released_ = false;
};
