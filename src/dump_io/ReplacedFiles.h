/*
 * Old dump files that a new stream's file replaces. Unlinking a large file frees its blocks on the
 * calling thread (on a mount with discard, synchronously: tens of milliseconds for a few hundred
 * MiB), and the thread that creates a stream's file is usually an audio thread. So a large file
 * at a new file's name is renamed aside, to a hidden name of the library's own, and unlinked later
 * by the next command's thread.
 */
#ifndef ORV_DUMP_IO_REPLACEDFILES_H
#define ORV_DUMP_IO_REPLACEDFILES_H

#include <sys/stat.h>

namespace android {
namespace dump {

/** Files at least this large are set aside rather than unlinked by the creating thread. */
constexpr off_t kSetAsideBytes = 1 << 20;

/**
 * Takes the entry @p name of @p dirFd out of a new file's way: a regular file of at least
 * kSetAsideBytes (@p status, as a look at it found it) is renamed to ".<name>.replaced-<pid>-<n>",
 * never over anything, and kept for unlinkReplacedFiles(); anything else, and a large file when
 * that cannot be done, is unlinked. Under the tree lock. True when the name is free of it (or was
 * already), else false with errno set.
 */
bool removeForReplacement(int dirFd, const char* name, const struct stat* status);

/** Unlinks the files set aside so far. Costs one atomic load when there are none; otherwise
 * takes the tree lock. Called with no dumper lock held, on the threads of commands. */
void unlinkReplacedFiles();

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_REPLACEDFILES_H
