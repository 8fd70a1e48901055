// Walking an input's path one name at a time, judging each link by who owns it.

#include "read/InputPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "base/ToolError.h"

namespace orvpcm {

namespace {

// As the kernel: more links than this in one path is a loop.
constexpr int kMaxLinks = 40;

std::atomic<mode_t> gOutputModeLimit{0666};

struct Component {
    std::string name;
    bool linkFree; /**< a name a directory walk found: must not be a link */
};

std::string failure(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

std::string uidText(uid_t uid) {
    return "uid " + std::to_string(static_cast<unsigned long>(uid));
}

// Appends the components of @p path at the front of @p pending, in order.
void pushFront(std::deque<Component>& pending, const std::string& path, bool linkFree) {
    std::deque<Component> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") components.push_back({std::move(name), false});
        start = slash + 1;
    }
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        it->linkFree = linkFree;
        pending.push_front(*it);
    }
}

std::string readLink(int linkFd, const std::string& path) {
    std::string target(256, '\0');
    while (true) {
        const ssize_t n = readlinkat(linkFd, "", target.data(), target.size());
        if (n < 0) throw ToolError(failure(path, errno));
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        if (target.size() >= 65536) throw ToolError(failure(path, ENAMETOOLONG));
        target.resize(target.size() * 2);
    }
}

UniqueFd openRoot(bool absolute, const std::string& path) {
    UniqueFd fd(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw ToolError(failure(path, errno));
    return fd;
}

}  // namespace

UniqueFd openInputPath(const std::string& path, InputKind kind, unsigned linkFreeTail,
                       struct stat& status) {
    if (path.empty()) throw ToolError(failure(path, ENOENT));
    std::deque<Component> pending;
    pushFront(pending, path, false);
    for (size_t i = pending.size() > linkFreeTail ? pending.size() - linkFreeTail : 0;
         i < pending.size(); ++i) {
        pending[i].linkFree = true;
    }
    const uid_t caller = geteuid();
    // The directory being looked in, and what its last name led to.
    UniqueFd current = openRoot(path[0] == '/', path);
    struct stat directory;
    if (fstat(current.get(), &directory) != 0) throw ToolError(failure(path, errno));
    UniqueFd found;
    std::string foundName;  // its name in current
    status = directory;
    int links = 0;
    while (!pending.empty()) {
        const Component component = pending.front();
        pending.pop_front();
        if (found.get() >= 0) {
            // What the last name found must be a directory to look further in.
            if (!S_ISDIR(status.st_mode)) throw ToolError(failure(path, ENOTDIR));
            current = std::move(found);
            directory = status;
        }
        UniqueFd entry(
                openat(current.get(), component.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.get() < 0) throw ToolError(failure(path, errno));
        struct stat entryStatus;
        if (fstat(entry.get(), &entryStatus) != 0) throw ToolError(failure(path, errno));
        if (!S_ISLNK(entryStatus.st_mode)) {
            found = std::move(entry);
            foundName = component.name;
            status = entryStatus;
            continue;
        }
        if (component.linkFree) {
            throw ToolError(path + ": " + component.name +
                            " is a symbolic link; a directory walk follows none");
        }
        if (entryStatus.st_uid != caller && entryStatus.st_uid != directory.st_uid) {
            throw ToolError(path + ": the symbolic link " + component.name + " belongs to " +
                            uidText(entryStatus.st_uid) + ", neither to the caller (" +
                            uidText(caller) + ") nor to the owner of its directory (" +
                            uidText(directory.st_uid) +
                            "); another user may have planted it, so it is not followed");
        }
        if (++links > kMaxLinks) throw ToolError(failure(path, ELOOP));
        const std::string target = readLink(entry.get(), path);
        if (!target.empty() && target[0] == '/') {
            current = openRoot(true, path);
            if (fstat(current.get(), &directory) != 0) throw ToolError(failure(path, errno));
        }
        // The link's target is looked up from the directory that holds the link.
        pushFront(pending, target, false);
        if (pending.empty()) {
            // A link to "." or "/": it names the directory itself.
            found = UniqueFd(fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
            if (found.get() < 0) throw ToolError(failure(path, errno));
            status = directory;
        }
    }
    if (found.get() < 0) {
        found = UniqueFd(fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
        if (found.get() < 0) throw ToolError(failure(path, errno));
    }
    if (S_ISREG(status.st_mode) && status.st_nlink > 1 && status.st_uid != caller &&
        status.st_uid != directory.st_uid) {
        throw ToolError(path + ": a file with " + std::to_string(status.st_nlink) +
                        " links that belongs to " + uidText(status.st_uid) +
                        ", neither to the caller (" + uidText(caller) +
                        ") nor to the owner of its directory (" + uidText(directory.st_uid) +
                        "); another user may have linked it there, so it is not read");
    }
    const bool isDirectory = S_ISDIR(status.st_mode);
    if (kind == InputKind::Directory && !isDirectory) throw ToolError(failure(path, ENOTDIR));
    if (kind == InputKind::File && isDirectory) throw ToolError(path + ": not a regular file");
    // Nothing but a regular file is opened for reading: a FIFO or a device named like a dump is
    // left alone.
    if (!isDirectory && !S_ISREG(status.st_mode)) throw ToolError(path + ": not a regular file");
    // Reopen what was found through its descriptor, never by its name again (which another user
    // may have changed meanwhile). O_NONBLOCK: a FIFO opened for reading would wait for a writer.
    UniqueFd opened;
    if (isDirectory) {
        opened = UniqueFd(openat(found.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        char self[40];
        snprintf(self, sizeof(self), "/proc/self/fd/%d", found.get());
        opened = UniqueFd(open(self, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (opened.get() < 0 && errno == ENOENT && !foundName.empty()) {
            // Without /proc: the name once more, never through a link, and only if it still
            // names what was judged.
            opened = UniqueFd(openat(current.get(), foundName.c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
            struct stat again;
            if (opened.get() >= 0 &&
                (fstat(opened.get(), &again) != 0 || again.st_dev != status.st_dev ||
                 again.st_ino != status.st_ino)) {
                throw ToolError(path + ": replaced by another file while orvpcm was opening it");
            }
        }
    }
    if (opened.get() < 0) throw ToolError(failure(path, errno));
    if (!isDirectory) gOutputModeLimit.fetch_and(static_cast<mode_t>(status.st_mode & 0666));
    return opened;
}

mode_t outputModeLimit() {
    return gOutputModeLimit.load();
}

}  // namespace orvpcm
