#pragma once

#include <functional>

// Runs the main thread's events, deferred deletions among them, until done
// or the time limit; done's last answer.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs the main thread's events for timeoutMs with a 10 ms timer ticking; how many
// times it ticked. Far fewer ticks than timeoutMs / 10 mean the window was held.
int ticksWhileRunningEvents(int timeoutMs);
