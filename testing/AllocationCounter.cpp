// Replaced allocator entry points that count allocations and forward to glibc's allocator.

#include "AllocationCounter.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

// Sanitizer runtimes own the allocator: nothing is replaced there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
        __has_feature(memory_sanitizer)
#define ORV_ALLOCATOR_OF_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORV_ALLOCATOR_OF_SANITIZER 1
#endif

#if !defined(ORV_ALLOCATOR_OF_SANITIZER)

extern "C" {
// glibc's own allocator, under the names it exports for allocators that wrap it.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

// Constant-initialised, so it is usable by allocations made before any constructor runs.
std::atomic<uint64_t> gAllocations{0};

inline void countOne() {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocateOrThrow(size_t size) {
    countOne();
    void* pointer = __libc_malloc(size != 0 ? size : 1);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

}  // namespace

// The set that glibc documents for replacing malloc: malloc, free, calloc, realloc, and the
// aligned forms.
extern "C" {

void* malloc(size_t size) noexcept {
    countOne();
    return __libc_malloc(size);
}

void free(void* pointer) noexcept {
    __libc_free(pointer);
}

void* calloc(size_t count, size_t size) noexcept {
    countOne();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
    countOne();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    countOne();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    countOne();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    countOne();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(size_t size) noexcept {
    countOne();
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
    countOne();
    return __libc_pvalloc(size);
}

}  // extern "C"

// operator new is counted here itself rather than through malloc, so that the count does not
// depend on how the C++ runtime implements it.
void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    countOne();
    return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    countOne();
    return __libc_malloc(size != 0 ? size : 1);
}
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    __libc_free(pointer);
}

namespace orv_testing {

uint64_t allocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}
bool AllocationCounter::available() {
    return true;
}
bool allocationCountingEnabled() {
    // Allocations made inside shared libraries (the platform's libutils) are counted only if the
    // dynamic linker binds their calls to the replacement: one made inside libc must be seen.
    // Called through a volatile pointer, so that the compiler cannot drop the pair.
    static const bool counts = [] {
        char* (*volatile duplicate)(const char*) = strdup;
        const uint64_t before = allocationCount();
        free(duplicate("counted"));
        return allocationCount() > before;
    }();
    return counts;
}

}  // namespace orv_testing

#else  // ORV_ALLOCATOR_OF_SANITIZER

namespace orv_testing {

uint64_t allocationCount() {
    return 0;
}
bool AllocationCounter::available() {
    return false;
}
bool allocationCountingEnabled() {
    return false;
}

}  // namespace orv_testing

#endif  // ORV_ALLOCATOR_OF_SANITIZER
