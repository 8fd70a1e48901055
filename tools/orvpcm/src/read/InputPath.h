// Opening inputs by a path that other users may have planted links in: a link is followed only
// when its owner could have put it there with the caller's consent.
#ifndef ORV_ORVPCM_INPUTPATH_H
#define ORV_ORVPCM_INPUTPATH_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "base/UniqueFd.h"

namespace orvpcm {

/** What openInputPath() opens at the end of the path. */
enum class InputKind {
    File,      /**< read-only and non-blocking; the caller checks the type in the status */
    Directory, /**< a directory, for reading its entries */
    Any,       /**< either: a directory as for Directory, anything else as for File */
};

/**
 * Opens @p path component by component through directory descriptors, following a symbolic link
 * only when it belongs to the caller (the effective uid) or to the owner of the directory that
 * holds it: the kernel's protected-symlinks rule, applied whatever the system's setting. The last
 * @p linkFreeTail components (names a directory walk found) must not be links at all. A regular
 * file with more than one link that belongs neither to the caller nor to its directory's owner is
 * refused too (another user may have linked it there). Fills @p status for what was opened.
 * Throws ToolError naming @p path and saying why. Does file I/O: a file found is reopened
 * through /proc by its descriptor, or without /proc by its name once more (without following a
 * link, and only if it is still the same file).
 */
UniqueFd openInputPath(const std::string& path, InputKind kind, unsigned linkFreeTail,
                       struct stat& status);

/**
 * The permission bits an output may have: those every input opened so far allows (0666 before
 * any), so that nothing written is readable by more users than what it was made from. Safe from
 * any thread.
 */
mode_t outputModeLimit();

}  // namespace orvpcm

#endif  // ORV_ORVPCM_INPUTPATH_H
