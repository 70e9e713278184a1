#pragma once

#include <functional>

// Runs the main thread's events, deferred deletions among them, until done
// or the time limit; done's last answer.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000);
