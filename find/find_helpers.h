// The helpers of a find: threads of the find's own process that work off the portfolio's helper
// tasks, a constructive program for each named S-box and its inverse first, then the beam
// search for those whose constructive program is long and the shrink of each member's record
// that the portfolio asks for. All are bounded by state counts, never by time, so that a task
// gives the same program on any machine; a find that stops ends a beam without a program.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "find/portfolio.h"

// The record a task makes: a constructive program for task.sbox, the beam search's program for
// it (empty when the beam reaches none within task.max_length, or `stop` is set first), or
// task.program shrunk (empty when the shrink gains nothing). Each program is run on all 16
// inputs and must compute the S-box asked for (the source record's S-box for a shrink).
std::string perform_task(const helper_task& task, const std::atomic<bool>* stop = nullptr);

class find_helpers {
public:
    find_helpers(portfolio& findings, int threads);
    // Waits for the tasks running; takes no more.
    ~find_helpers();
    find_helpers(const find_helpers&) = delete;
    find_helpers& operator=(const find_helpers&) = delete;

    // Takes no task from now on (those running go on to their end).
    void hold() { holding_ = true; }
    int threads() const { return static_cast<int>(threads_.size()); }

private:
    void work();
    portfolio& findings_;
    std::atomic<bool> holding_{false};
    std::atomic<bool> ending_{false};
    std::vector<std::thread> threads_;
};
