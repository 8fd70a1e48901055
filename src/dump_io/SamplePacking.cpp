// 24-in-32 packing, buffer to buffer.

#include "dump_io/SamplePacking.h"

#include <string.h>

namespace android {
namespace dump {

// Works out how many groups fit, then packs a window of them; both functions share the one count,
// so a caller can step through a long buffer by firstGroup.
size_t packedGroupCount(size_t srcBytes, bool keepHighBytes) {
    const size_t offset = keepHighBytes ? 1 : 0;
    // Testing the size first keeps the unsigned subtraction from wrapping: 10 bytes from offset 0
    // give 7 / 4 + 1 = 2 groups, 2 bytes give 0.
    return offset + 3 <= srcBytes ? (srcBytes - offset - 3) / 4 + 1 : 0;
}

size_t pack24In32(uint8_t* dst, const uint8_t* src, size_t srcBytes, bool keepHighBytes,
                  size_t firstGroup, size_t maxGroups) {
    const size_t total = packedGroupCount(srcBytes, keepHighBytes);
    if (firstGroup >= total) return 0;
    const size_t groups = total - firstGroup < maxGroups ? total - firstGroup : maxGroups;
    if (groups == 0) return 0;
    const size_t offset = (keepHighBytes ? 1 : 0) + 4 * firstGroup;
    const size_t lastOffset = offset + 4 * (groups - 1);
    // With high bytes kept, 8 source bytes put the last group at 5, and 5 + 4 > 8, so it moves as
    // 3.
    const size_t wideGroups = lastOffset + 4 <= srcBytes ? groups : groups - 1;
    const uint8_t* in = src + offset;
    uint8_t* out = dst;
    for (size_t i = 0; i < wideGroups; ++i, in += 4, out += 3) memcpy(out, in, 4);
    if (wideGroups < groups) memcpy(out, in, 3);
    return groups;
}

}  // namespace dump
}  // namespace android
