#include "deadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

Deadline::Deadline(std::chrono::seconds limit, std::string step)
    : watcher_([this, limit, step = std::move(step)] { watch(limit, step); }) {}

Deadline::~Deadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
}

// The step holds the test's thread: the program ends from here, its failure said first.
void Deadline::watch(std::chrono::seconds limit, const std::string& step) {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
    ADD_FAILURE() << step << " has not ended within " << limit.count() << " s";
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}
