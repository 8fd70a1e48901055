// The host process's life as the entry points see it.
#ifndef ORV_ORVCOREUTILS_LIFECYCLE_H
#define ORV_ORVCOREUTILS_LIFECYCLE_H

namespace orv {

/**
 * True once the process has begun to exit: the dumpers' files are closed then, and every later
 * call that would write or run a command does nothing. Lock-free; the exit hook sets it under
 * both dumper locks, so a call that holds either lock sees it settled.
 */
bool isClosedForExit();

}  // namespace orv

#endif  // ORV_ORVCOREUTILS_LIFECYCLE_H
