#pragma once
// The CPU time the calling thread has used, in seconds: what a benchmark's own work
// costs, whatever else the shared machine runs meanwhile (which wall time counts).

#include <ctime>

inline double threadCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
