/*
 * Old dump files that a new stream's file replaces. Unlinking a large file frees its blocks on the
 * calling thread (on a mount with discard, synchronously: tens of milliseconds for a few hundred
 * MiB), and the thread that creates a stream's file is usually an audio thread. A file at a new
 * file's name is renamed aside to a hidden name of the library's own before it goes; a large one
 * is unlinked there later, by the next command's thread.
 */
#ifndef ORV_DUMP_IO_REPLACEDFILES_H
#define ORV_DUMP_IO_REPLACEDFILES_H

#include <sys/stat.h>

namespace android {
namespace dump {

/** Files at least this large are set aside rather than unlinked by the creating thread. */
constexpr off_t kSetAsideBytes = 1 << 20;

/**
 * Keeps @p asideName, an old file just renamed aside in @p dirFd that @p seen describes, for
 * unlinkReplacedFiles() when it is a regular file of at least kSetAsideBytes (and there is room
 * to remember it); false when the caller is to unlink it now. Under the tree lock.
 */
bool keepForLaterUnlink(int dirFd, const char* asideName, const struct stat& seen);

/** Unlinks the files set aside so far. Costs one atomic load when there are none; otherwise
 * takes the tree lock. Called with no dumper lock held, on the threads of commands. */
void unlinkReplacedFiles();

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_REPLACEDFILES_H
