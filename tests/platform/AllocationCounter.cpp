#include "AllocationCounter.h"

#include <stddef.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
        __has_feature(memory_sanitizer)
#define ORV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_SANITIZED 1
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

}  // namespace

#ifndef ORV_SANITIZED
extern "C" void* __libc_malloc(size_t size);

// Every malloc of the process, the shared libraries' included, resolves to this definition in
// the executable. operator new ends in malloc as well.
extern "C" void* malloc(size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
    return __libc_malloc(size);
}
#endif

namespace orv_test {

bool AllocationCounter::available() {
#ifdef ORV_SANITIZED
    return false;
#else
    return true;
#endif
}

void AllocationCounter::start() {
    gAllocations.store(0);
    gCounting.store(true);
}

long AllocationCounter::stop() {
    gCounting.store(false);
    return gAllocations.load();
}

}  // namespace orv_test
