/*
 * Heap allocation counting for the tests and the benchmarks: a program that links this file
 * replaces the process's allocator entry points (malloc and its relatives, operator new) with
 * forwarders to glibc's allocator that count every allocation, whoever makes it (the library and
 * the platform libraries it links included). Sanitizer builds keep their runtime's allocator and
 * count nothing.
 */
#ifndef ORV_TESTING_ALLOCATIONCOUNTER_H
#define ORV_TESTING_ALLOCATIONCOUNTER_H

#include <stdint.h>

namespace orv_testing {

/** Allocations made by the whole process so far; 0 when counting is off. Lock-free. */
uint64_t allocationCount();

/** False in builds that cannot replace the allocator (sanitizers bring their own), and when the
 * replacement does not see the allocations made inside shared libraries. */
bool allocationCountingEnabled();

/** The allocations made between start() and stop(), by any thread. */
class AllocationCounter {
  public:
    /** False in sanitizer builds, whose runtimes own malloc; the count is then always 0. */
    static bool available();
    void start() { mStart = allocationCount(); }
    /** Allocations since start(). */
    long stop() const { return static_cast<long>(allocationCount() - mStart); }

  private:
    uint64_t mStart = 0;
};

}  // namespace orv_testing

#endif  // ORV_TESTING_ALLOCATIONCOUNTER_H
