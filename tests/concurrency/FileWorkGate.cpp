// The test program's own unlinkat(), mkdirat() and write(), in front of the C library's.

#include "FileWorkGate.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace orv_test {

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
GatedCall gArmed = GatedCall::kNone;  // guarded by gMutex
bool gHeld = false;                   // guarded by gMutex
// Read and written under gMutex too; it means something only while gArmed is not kNone.
pthread_t gArmingThread;
std::atomic<long> gUnlinkDelayUs{0};
std::atomic<int> gWriteSignal{0};
std::atomic<unsigned> gWriteSignalMinBytes{0};

// Returns at once unless the gate is armed for this call by another thread. The wait releases
// gMutex, so openGate() can take it, and it ends only when the held thread itself sees kNone:
// arming again before it wakes keeps it held.
void passGate(GatedCall call) {
    std::unique_lock<std::mutex> lock(gMutex);
    if (gArmed != call || pthread_equal(gArmingThread, pthread_self())) return;
    gHeld = true;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gArmed == GatedCall::kNone; });
}

template <typename Function>
Function next(const char* name) {
    // RTLD_NEXT skips this program's own definition; a plain lookup would find the wrapper again
    // and recurse.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The slash added to the directory keeps a sibling whose name merely begins the same from
// matching.
bool isDumpFile(int fd) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const std::string dir = dumpDir() + "/";
    return strncmp(target, dir.c_str(), dir.size()) == 0;
}

// Lets write() skip the readlink() while no gate is armed; passGate() tests again under the lock,
// since the answer may be stale by then.
bool gateArmedFor(GatedCall call) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gArmed == call;
}

}  // namespace

void armGate(GatedCall call) {
    std::lock_guard<std::mutex> lock(gMutex);
    gArmed = call;
    // Otherwise an earlier hold, which openGate() leaves recorded, would satisfy waitUntilHeld()
    // at once.
    gHeld = false;
    gArmingThread = pthread_self();
}

bool waitUntilHeld(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(gMutex);
    return gChanged.wait_for(lock, limit, [] { return gHeld; });
}

void openGate() {
    std::lock_guard<std::mutex> lock(gMutex);
    gArmed = GatedCall::kNone;
    gChanged.notify_all();
}

void setUnlinkDelay(std::chrono::microseconds delay) {
    gUnlinkDelayUs.store(static_cast<long>(delay.count()));
}

void raiseInNextDumpWrite(int signal, unsigned minBytes) {
    // Stored before the signal, so a write that sees the new signal also sees its minimum.
    gWriteSignalMinBytes.store(minBytes);
    gWriteSignal.store(signal);
}

}  // namespace orv_test

extern "C" int unlinkat(int dirFd, const char* path, int flags) {
    static const auto real = orv_test::next<int (*)(int, const char*, int)>("unlinkat");
    orv_test::passGate(orv_test::GatedCall::kUnlinkat);
    // Slept outside gMutex, so a delayed unlink blocks no other thread at the gate.
    if (const long delayUs = orv_test::gUnlinkDelayUs.load())
        usleep(static_cast<useconds_t>(delayUs));
    return real(dirFd, path, flags);
}

extern "C" int mkdirat(int dirFd, const char* path, mode_t mode) {
    static const auto real = orv_test::next<int (*)(int, const char*, mode_t)>("mkdirat");
    orv_test::passGate(orv_test::GatedCall::kMkdirat);
    return real(dirFd, path, mode);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const auto real = orv_test::next<ssize_t (*)(int, const void*, size_t)>("write");
    if (orv_test::gateArmedFor(orv_test::GatedCall::kDumpWrite) && orv_test::isDumpFile(fd)) {
        orv_test::passGate(orv_test::GatedCall::kDumpWrite);
    }
    const int signal = orv_test::gWriteSignal.load();
    // The exchange lets one of several concurrent writers raise the signal, and clears it first,
    // so a write made by the handler does not raise it again.
    if (signal != 0 && count >= orv_test::gWriteSignalMinBytes.load() && orv_test::isDumpFile(fd) &&
        orv_test::gWriteSignal.exchange(0) == signal) {
        raise(signal);
    }
    return real(fd, buffer, count);
}
