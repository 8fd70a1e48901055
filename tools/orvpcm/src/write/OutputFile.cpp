// Publishing finished output files through the descriptor of their directory.

#include "write/OutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "read/DumpFile.h"

namespace orvpcm {

namespace {

// Writes output files so that the final name appears only once the content is complete. The
// constructors open a temporary in the target directory, unnamed where the file system allows it
// and otherwise under a random name; write() fills it and commit() gives it the final name. Later
// steps work relative to one open directory descriptor, so they stay in the same directory even if
// its path is renamed meanwhile. An object destroyed without commit() leaves nothing at the final
// name. After commit() the file is closed, so no write() may follow.
constexpr mode_t kOutputMode = 0666;  // at most; less the umask, as any file the user makes
// Bounds the retries after a random name turns out to be taken; other errors end the loops at
// once.
constexpr int kNameAttempts = 16;

// "out/a.png" gives "out", "a.png" gives "." and "/a.png" gives "/", which a plain cut at the
// slash would turn into an empty string.
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name, which openTemporary() refuses.
std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failure(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// A name nobody can guess ahead: 64 random bits.
std::string randomTemporaryName() {
    uint64_t bits = 0;
    size_t got = 0;
    // getrandom() may be interrupted or return fewer bytes than asked, so the loop continues
    // behind the bytes it already has.
    while (got < sizeof(bits)) {
        ssize_t n = getrandom(reinterpret_cast<char*>(&bits) + got, sizeof(bits) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(std::string("no random bytes: ") + std::strerror(errno));
        got += static_cast<size_t>(n);
    }
    char name[40];
    snprintf(name, sizeof(name), ".orvpcm-%016llx.tmp", static_cast<unsigned long long>(bits));
    return name;
}

}  // namespace

// An early check, so that a bad path is reported before any long work. It reserves nothing:
// commit() still has to cope with a file made in the meantime.
void checkOutputPath(const std::string& path, bool force) {
    struct stat status;
    // lstat() looks at the entry itself, so a symbolic link counts as existing even when its
    // target is missing.
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) throw ToolError(path + ": is a directory");
        if (!force) throw ToolError(path + ": exists; give --force to replace it");
        return;
    }
    const std::string directory = directoryOf(path);
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw ToolError(path + ": no directory " + directory);
    }
    if (access(directory.c_str(), W_OK) != 0) {
        throw ToolError(path + ": cannot write into " + directory + ": " + std::strerror(errno));
    }
}

// O_PATH is enough because the directory serves only as the base of the later calls. The mask
// removes execute and special bits from the mode: 0755 becomes 0644.
OutputFile::OutputFile(const std::string& finalPath, bool force, Temporary temporary, mode_t mode)
    : mFinalPath(finalPath),
      mFinalName(nameOf(finalPath)),
      mForce(force),
      mDirectory(open(directoryOf(finalPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      mMode(mode & kOutputMode) {
    if (mDirectory.get() < 0) throw ToolError(failure(finalPath, errno));
    openTemporary(temporary);
}

OutputFile::OutputFile(UniqueFd directory, const std::string& finalName,
                       const std::string& shownPath, bool force, Temporary temporary, mode_t mode)
    : mFinalPath(shownPath),
      mFinalName(finalName),
      mForce(force),
      mDirectory(std::move(directory)),
      mMode(mode & kOutputMode) {
    // No system call has failed here, so errno would mean nothing and EBADF is named directly.
    if (mDirectory.get() < 0) throw ToolError(failure(shownPath, EBADF));
    // A slash would let the name lead out of the directory that was handed in.
    if (mFinalName.find('/') != std::string::npos) throw ToolError(shownPath + ": not a file name");
    openTemporary(temporary);
}

void OutputFile::openTemporary(Temporary temporary) {
    if (mFinalName.empty() || mFinalName == "." || mFinalName == "..") {
        throw ToolError(mFinalPath + ": not a file name");
    }
    // An unnamed file disappears with its last descriptor, so even a killed process leaves nothing
    // behind. If it cannot be had, a named one is used instead.
    if (temporary == Temporary::Automatic) {
        mFile = UniqueFd(openat(mDirectory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mMode));
        if (mFile.get() >= 0) return;
        // File systems without unnamed files say so in several ways; anything else is an error.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            throw ToolError(failure(mFinalPath, errno));
        }
    }
    openNamed();
}

void OutputFile::openNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = randomTemporaryName();
        // O_EXCL makes the call fail if the name exists, even as a symbolic link, so an existing
        // file is never opened or truncated.
        mFile = UniqueFd(openat(mDirectory.get(), name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mMode));
        if (mFile.get() >= 0) {
            // A non-empty name is what tells commit() and the destructor that there is an entry to
            // remove. It is set only after the file was created, so they do not remove another's
            // file.
            mTemporaryName = name;
            return;
        }
        if (errno != EEXIST) throw ToolError(failure(mFinalPath, errno));
    }
    throw ToolError(failure(mFinalPath, EEXIST));
}

OutputFile::~OutputFile() {
    if (!mCommitted && !mTemporaryName.empty())
        unlinkat(mDirectory.get(), mTemporaryName.c_str(), 0);
}

// write() may take only part of the data, so the rest is offered again until none is left.
void OutputFile::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(mFile.get(), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(failure(mFinalPath, errno));
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// Links the open unnamed temporary as @p name; 0 or an errno value.
int OutputFile::linkOpenFile(const std::string& name) {
    // Linking a descriptor itself takes a capability; its /proc entry does not.
    if (linkat(mFile.get(), "", mDirectory.get(), name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // The /proc way would meet the same existing entry, so only other errors go on to try it.
    if (errno == EEXIST) return EEXIST;
    char procPath[40];
    snprintf(procPath, sizeof(procPath), "/proc/self/fd/%d", mFile.get());
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link
    // that instead of the open file.
    if (linkat(AT_FDCWD, procPath, mDirectory.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// An unnamed file is linked straight to the final name without force. With force it first gets a
// random name, since a link cannot replace an entry but a rename can. A named temporary skips this
// step and is linked or renamed after the close.
void OutputFile::commit() {
    int error = 0;
    bool published = false;
    if (mTemporaryName.empty()) {
        if (!mForce) {
            // link() refuses an existing entry, so a file made since the check stays as it is.
            error = linkOpenFile(mFinalName);
            published = error == 0;
        } else {
            for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
                const std::string name = randomTemporaryName();
                error = linkOpenFile(name);
                if (error == 0) mTemporaryName = name;
                if (error != EEXIST) break;
            }
        }
    }
    // The linking has to come before this: an unnamed file without a link is gone once its
    // descriptor is closed.
    const int closeResult = close(mFile.release());
    if (error == 0 && closeResult != 0) error = errno;  // data may be lost: publish nothing
    if (error == 0 && !published) {
        if (mForce) {
            // rename() replaces the entry at the final name, whatever it is, and follows nothing.
            if (renameat(mDirectory.get(), mTemporaryName.c_str(), mDirectory.get(),
                         mFinalName.c_str()) == 0) {
                // The rename has used up this name, so the cleanup below must not look for it.
                mTemporaryName.clear();
            } else {
                error = errno;
            }
        } else if (linkat(mDirectory.get(), mTemporaryName.c_str(), mDirectory.get(),
                          mFinalName.c_str(), 0) != 0) {
            error = errno;
        }
    } else if (error != 0 && published) {
        // Only a failed close leads here: the file was already linked at its final name, so that
        // entry is withdrawn.
        unlinkat(mDirectory.get(), mFinalName.c_str(), 0);
    }
    // After a successful link without force, this removes the second name of the same file; after
    // an error, the leftover temporary.
    if (!mTemporaryName.empty()) unlinkat(mDirectory.get(), mTemporaryName.c_str(), 0);
    // Set on failure too, since the cleanup is already done and the destructor has nothing left to
    // remove.
    mCommitted = true;
    if (error == EEXIST) {
        throw ToolError(mFinalPath + ": exists; give --force to replace it");
    }
    if (error != 0) throw ToolError(failure(mFinalPath, error));
}

}  // namespace orvpcm
