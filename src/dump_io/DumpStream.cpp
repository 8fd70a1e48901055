// Appending buffers to an open dump file.

#include "dump_io/DumpStream.h"

#include <stdio.h>

#include "dump_io/SamplePacking.h"

namespace android {
namespace dump {

void appendBuffer(DumpFileEntry& entry, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes) {
    const uint8_t* samples = static_cast<const uint8_t*>(buffer);
    if (format != PCM_DUMP_FORMAT_PCM_8_24_BIT) {
        fwrite(samples, 1, bytes, entry.file);
        return;
    }
    // Packed on the stack a piece at a time, so that any buffer size costs no heap.
    constexpr size_t kGroupsPerPiece = 1024;
    uint8_t packed[3 * kGroupsPerPiece + 1];
    for (size_t group = 0;;) {
        const size_t done = pack24In32(packed, samples, bytes, keepHighBytes, group,
                                       kGroupsPerPiece);
        if (done == 0) break;
        fwrite(packed, 1, 3 * done, entry.file);
        group += done;
    }
}

}  // namespace dump
}  // namespace android
