/*
 * Heap allocation counting for the benchmarks: the benchmark binary replaces the process's
 * allocator entry points (malloc and its relatives, operator new) with forwarders to glibc's
 * allocator that count every allocation, whoever makes it (the library and the platform
 * libraries it links included).
 */
#ifndef ORV_BENCH_ALLOCATIONCOUNTER_H
#define ORV_BENCH_ALLOCATIONCOUNTER_H

#include <stdint.h>

namespace orvbench {

/** Allocations made by the whole process so far; 0 when counting is off. Lock-free. */
uint64_t allocationCount();

/** False in builds that cannot replace the allocator (sanitizers bring their own), and when the
 * replacement does not see the allocations made inside shared libraries. */
bool allocationCountingEnabled();

}  // namespace orvbench

#endif  // ORV_BENCH_ALLOCATIONCOUNTER_H
