#pragma once

// Qt keeps a default (coarse) timer within 5% of its interval by moving its
// deadline to a round fraction of the monotonic clock's second: a 500 ms one
// goes to the nearest half second, the earlier one when that is nearer.
// Returns once a 500 ms timer started now would be moved 25 ms earlier, so
// that a test of a 500 ms minimum wait fails every time the wait's timer is
// coarse, not one time in two.
void waitUntilCoarseTimersComeEarly();
