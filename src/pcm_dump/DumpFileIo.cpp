// File work shared by both dumpers.

#include "DumpFileIo.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace android {
namespace dump {

namespace {

constexpr mode_t kDirMode = 0777;
constexpr mode_t kDumpFileMode = 0666;
constexpr mode_t kMarkerMode = 0775;

// The dump directory is world-writable: a link planted at a dump path must not make this
// process truncate or chmod the link's target (O_NOFOLLOW), and a FIFO planted there must not
// block an audio thread in open (O_NONBLOCK; only regular files are kept).
int openNoFollow(const char* path, mode_t mode) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    fchmod(fd, mode);
    return fd;
}

}  // namespace

DirResult makeDirectory(const char* path) {
    // A link planted in the world-writable dump directory (rec_1 -> somewhere) would have the
    // dump's cleaning delete, and its files land, wherever it points: refuse it like a failure.
    struct stat status;
    if (lstat(path, &status) == 0) {
        return S_ISLNK(status.st_mode) ? DirResult::kFailed : DirResult::kExisted;
    }
    if (mkdir(path, kDirMode) != 0) return DirResult::kFailed;
    chmod(path, kDirMode);
    return DirResult::kCreated;
}

FILE* openDumpFile(const char* path) {
    int fd = openNoFollow(path, kDumpFileMode);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) close(fd);
    return file;
}

bool createMarkerFile(const char* path) {
    int fd = openNoFollow(path, kMarkerMode);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void formatMarkerPath(char* out, size_t outBytes, const char* dir, time_t startTime) {
    struct tm local = {};
    localtime_r(&startTime, &local);
    char timeText[50];
    strftime(timeText, sizeof(timeText), "%Y-%m-%d-%H-%M-%S", &local);
    snprintf(out, outBytes, "%s/timestamp_%s.log", dir, timeText);
}

String8 dumpFilePath(const char* dir, const String8& name) {
    String8 path(dir);
    path.append("/", 1);
    path.append(name);
    path.append(".pcm", 4);
    return path;
}

void writeSamples(FILE* file, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes) {
    const uint8_t* samples = static_cast<const uint8_t*>(buffer);
    if (format != 4) {
        fwrite(samples, 1, bytes, file);
        return;
    }
    // 24 significant bits in 4-byte containers: keep three bytes of each, starting at offset 0
    // or 1, for every group whose three bytes lie inside the buffer. The groups are gathered on
    // the stack and written in pieces of up to kGroupsPerPiece. Each group is moved as 4 bytes
    // (one load and one store), its fourth byte then overwritten by the next group or left in
    // the spare byte; only a last group whose 4 bytes would reach past the buffer is moved as 3.
    constexpr size_t kGroupsPerPiece = 1024;
    uint8_t packed[3 * kGroupsPerPiece + 1];
    size_t offset = keepHighBytes ? 1 : 0;
    size_t groups = offset + 3 <= bytes ? (bytes - offset - 3) / 4 + 1 : 0;
    while (groups > 0) {
        const size_t pieceGroups = groups < kGroupsPerPiece ? groups : kGroupsPerPiece;
        const size_t lastOffset = offset + 4 * (pieceGroups - 1);
        const size_t wideGroups = lastOffset + 4 <= bytes ? pieceGroups : pieceGroups - 1;
        const uint8_t* in = samples + offset;
        uint8_t* out = packed;
        for (size_t i = 0; i < wideGroups; ++i, in += 4, out += 3) memcpy(out, in, 4);
        if (wideGroups < pieceGroups) memcpy(out, in, 3);
        fwrite(packed, 1, 3 * pieceGroups, file);
        offset += 4 * pieceGroups;
        groups -= pieceGroups;
    }
}

SafeName::SafeName(const String8& name) : mName(name) {
    if (strchr(name.string(), '/') == nullptr) return;
    mCopy.emplace();
    appendWithoutSlashes(*mCopy, name.string());
}

void appendWithoutSlashes(String8& out, const char* text) {
    for (const char* slash; (slash = strchr(text, '/')) != nullptr; text = slash + 1) {
        out.append(text, static_cast<size_t>(slash - text));
        out.append("_", 1);
    }
    out.append(text);
}

}  // namespace dump
}  // namespace android
