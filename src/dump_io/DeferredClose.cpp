// Dump files closed after the dumper's lock is released.

#include "dump_io/DeferredClose.h"

#include <stddef.h>

#include <OrvCoreUtils.h>

namespace android {
namespace dump {

namespace {

// Both dumpers' tables at their fullest; a file beyond that is closed at once.
constexpr size_t kMaxDeferred = 2 * ORV_MAX_OPEN_DUMP_FILES;

struct Deferred {
    int scopes = 0;
    size_t count = 0;
    FILE* files[kMaxDeferred];
};

thread_local Deferred tDeferred;

}  // namespace

DeferredCloseScope::DeferredCloseScope() {
    ++tDeferred.scopes;
}

DeferredCloseScope::~DeferredCloseScope() {
    if (--tDeferred.scopes > 0) return;
    for (size_t i = 0; i < tDeferred.count; ++i) fclose(tDeferred.files[i]);
    tDeferred.count = 0;
}

void closeDumpFile(FILE* file) {
    if (file == nullptr) return;
    if (tDeferred.scopes > 0 && tDeferred.count < kMaxDeferred) {
        tDeferred.files[tDeferred.count++] = file;
        return;
    }
    fclose(file);
}

}  // namespace dump
}  // namespace android
