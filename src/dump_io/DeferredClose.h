/*
 * Closing dump files after the dumper's lock is released. A command that closes many streams
 * (all points off) would otherwise hold the audio threads' writes behind one close(2) per file;
 * every buffer is in its file already, so only the descriptor's release waits, and the outcome is
 * the same. Off unless a scope asks for it, per thread, so that a dumper used directly closes as
 * it always did.
 */
#ifndef ORV_DUMP_IO_DEFERREDCLOSE_H
#define ORV_DUMP_IO_DEFERREDCLOSE_H

#include <stdio.h>

namespace android {
namespace dump {

/**
 * While one lives on a thread, dump files that thread closes are kept to be closed when it ends.
 * Made before the lock is taken, so that it ends after the lock is released.
 */
class DeferredCloseScope {
  public:
    DeferredCloseScope();
    ~DeferredCloseScope();
    DeferredCloseScope(const DeferredCloseScope&) = delete;
    DeferredCloseScope& operator=(const DeferredCloseScope&) = delete;
};

/** Closes @p file now, or when the thread's DeferredCloseScope ends. */
void closeDumpFile(FILE* file);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DEFERREDCLOSE_H
