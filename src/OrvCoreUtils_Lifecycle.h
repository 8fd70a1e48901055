// The host process's life as the entry points see it.
#ifndef ORV_ORVCOREUTILS_LIFECYCLE_H
#define ORV_ORVCOREUTILS_LIFECYCLE_H

namespace orv {

/**
 * True once the process has begun to exit: the dumpers' files are closed then (those that are
 * not being written at that moment), and every later call that would write or run a command
 * does nothing. Lock-free; the exit hook sets it before it closes anything.
 */
bool isClosedForExit();

}  // namespace orv

#endif  // ORV_ORVCOREUTILS_LIFECYCLE_H
