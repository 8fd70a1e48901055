// Counts heap allocations made by this process's code between start() and stop(), by standing in
// for malloc (it hands every request on to glibc's own allocator).
#ifndef ORV_TESTS_PLATFORM_ALLOCATIONCOUNTER_H
#define ORV_TESTS_PLATFORM_ALLOCATIONCOUNTER_H

namespace orv_test {

class AllocationCounter {
  public:
    /** False in sanitizer builds, whose runtimes own malloc; the count is then always 0. */
    static bool available();
    void start();
    /** Allocations since start(). */
    long stop();
};

}  // namespace orv_test

#endif  // ORV_TESTS_PLATFORM_ALLOCATIONCOUNTER_H
