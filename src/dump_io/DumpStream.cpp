// Appending buffers to an open dump file, each one whole or not at all.

#include "dump_io/DumpStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include "dump_io/DumperGuard.h"
#include "dump_io/SamplePacking.h"
#include "dump_io/StorageReserve.h"
#include "dump_io/StreamLife.h"
#include "dump_io/WriteAll.h"

namespace android {
namespace dump {

namespace {

// Packed bytes a buffer is written from, on the stack: a 10 ms buffer of 48 kHz with up to 8
// channels goes out in one write(2), and a kill then finds it in the file whole or not at all.
constexpr size_t kPackedPieceBytes = 16u << 10;
constexpr size_t kMaxGroupsPerPiece = kPackedPieceBytes / 3;

// Groups of one piece of a longer buffer: whole frames of @p channelCount samples (0 or less, or
// a frame larger than a piece, counts as one sample a frame), so that a piece the kill cuts off
// leaves every frame before it whole.
size_t groupsPerPiece(int32_t channelCount) {
    if (channelCount <= 0 || static_cast<size_t>(channelCount) > kMaxGroupsPerPiece) {
        return kMaxGroupsPerPiece;
    }
    const size_t frameGroups = static_cast<size_t>(channelCount);
    return kMaxGroupsPerPiece / frameGroups * frameGroups;
}

// After a failed write: the file is cut back to the end of the last buffer that reached it
// whole, so that what follows lands on a buffer (and so a frame) boundary.
void keepWholeBuffers(DumpStream& stream) {
    ftruncate(stream.fd, static_cast<off_t>(stream.fileBytes));
    if (stream.lossLogged) return;
    stream.lossLogged = true;
    stream.words->writeFailed(stream.path.string(), stream.fileBytes, stream.owner);
}

// One budget for the whole process: every buffer offered to any stream counts against it, and
// the stream that spends it takes a fresh look at the storage reserve for all of them.
std::atomic<int64_t> gStorageBudgetBytes{0};
std::atomic<bool> gBelowReserve{false};

void lookAtStorage(int fd) {
    const StorageState state = storageOf(fd);
    gBelowReserve.store(state.belowReserve, std::memory_order_relaxed);
    setStorageBudget(state.freeBytes, state.reserveBytes);
}

// Whether the stream drops its buffers for the storage reserve; each change of a stream's state
// is logged once.
bool dropsForStorage(DumpStream& stream, uint32_t bytes) {
    if (gStorageBudgetBytes.fetch_sub(bytes, std::memory_order_relaxed) <=
        static_cast<int64_t>(bytes)) {
        lookAtStorage(stream.fd);
    }
    const bool below = gBelowReserve.load(std::memory_order_relaxed);
    if (below != stream.dropping) {
        stream.dropping = below;
        if (below) {
            const StorageState state = storageOf(stream.fd);
            stream.words->storageLow(stream.path.string(), state.freeBytes, state.reserveBytes,
                                     stream.owner);
        } else {
            stream.words->storageBack(stream.path.string(), stream.owner);
        }
    }
    return below;
}

// After a fork the child may have closed the stream's descriptor and opened something else
// under its number: the first write of each stream in a new process checks that the descriptor
// is still the file it created, and a stream whose descriptor is not drops everything after.
bool stillOwnsDescriptor(DumpStream& stream) {
    const uint32_t generation = currentForkGeneration();
    if (stream.forkGeneration == generation) return true;
    stream.forkGeneration = generation;
    struct stat status;
    if (fstat(stream.fd, &status) == 0 && status.st_dev == stream.identity.device &&
        status.st_ino == stream.identity.inode) {
        return true;
    }
    disownDescriptor(stream);
    return false;
}

bool writePacked(int fd, const uint8_t* samples, uint32_t bytes, bool keepHighBytes,
                 int32_t channelCount, uint64_t* written) {
    uint8_t piece[kPackedPieceBytes + 1];
    const size_t maxGroups = groupsPerPiece(channelCount);
    for (size_t group = 0;;) {
        const size_t groups = pack24In32(piece, samples, bytes, keepHighBytes, group, maxGroups);
        if (groups == 0) return true;
        if (writeAll(fd, piece, 3 * groups) != 3 * groups) return false;
        *written += 3 * groups;
        group += groups;
    }
}

}  // namespace

uint64_t bytesUntilStorageCheck(uint64_t freeBytes, uint64_t reserveBytes) {
    const uint64_t headroom = freeBytes > reserveBytes ? freeBytes - reserveBytes : 0;
    const uint64_t quarter = headroom / 4;
    if (quarter < kMinStorageCheckBytes) return kMinStorageCheckBytes;
    return quarter < kStorageCheckBytes ? quarter : kStorageCheckBytes;
}

void setStorageBudget(uint64_t freeBytes, uint64_t reserveBytes) {
    gStorageBudgetBytes.store(static_cast<int64_t>(bytesUntilStorageCheck(freeBytes, reserveBytes)),
                              std::memory_order_relaxed);
}

void appendBuffer(DumpStream& stream, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes, int32_t channelCount) {
    const NoCancellation noCancellation;
    const GuardHold turn(&stream.turn);
    if (!stream.closed && stillOwnsDescriptor(stream) && !dropsForStorage(stream, bytes)) {
        const uint8_t* samples = static_cast<const uint8_t*>(buffer);
        uint64_t written = 0;
        bool whole;
        if (format == PCM_DUMP_FORMAT_PCM_8_24_BIT) {
            whole = writePacked(stream.fd, samples, bytes, keepHighBytes, channelCount, &written);
        } else {
            whole = writeAll(stream.fd, samples, bytes) == bytes;
            written = bytes;
        }
        if (whole) {
            stream.fileBytes += written;
        } else {
            keepWholeBuffers(stream);
        }
    }
}

}  // namespace dump
}  // namespace android
