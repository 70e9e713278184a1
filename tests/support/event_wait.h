#pragma once

#include <functional>

// Runs the main thread's events, deferred deletions among them, until done
// or the time limit; done's last answer.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs the main thread's events for at least forMs with a 10 ms timer ticking, and
// on until it has ticked ten times; whether it did within 2 s more, past which the
// window counts as held. A busy machine slows the ticks, a held window stops them.
bool windowAnswers(int forMs);
