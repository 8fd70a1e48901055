// Stands in for a slow or stalled file system under the library: the test program defines
// unlinkat(), mkdirat() and write() itself, so that the library's calls come here first. A gate
// armed for one of them (for write(), a write to a dump file) holds the next such call of another
// thread until the test opens it; a
// delay slows every unlinkat(); a write to a dump file can raise a signal from inside the call.
#ifndef ORV_TESTS_CONCURRENCY_FILEWORKGATE_H
#define ORV_TESTS_CONCURRENCY_FILEWORKGATE_H

#include <chrono>

namespace orv_test {

enum class GatedCall { kNone, kUnlinkat, kMkdirat, kDumpWrite };

/** The next @p call made by a thread other than the calling one waits until openGate(). */
void armGate(GatedCall call);
/** True once a call is held at the gate, within @p limit. */
bool waitUntilHeld(std::chrono::milliseconds limit);
/** Lets the held call (and any later one) through, and disarms the gate. */
void openGate();

/** Every unlinkat() takes @p delay longer (zero: none). */
void setUnlinkDelay(std::chrono::microseconds delay);

/** The next write() of at least @p minBytes bytes to a file under the dump directory raises
 * @p signal on the writing thread, inside the call, before the bytes are written. */
void raiseInNextDumpWrite(int signal, unsigned minBytes);

}  // namespace orv_test

#endif  // ORV_TESTS_CONCURRENCY_FILEWORKGATE_H
