// The bytes a packing of 24 bits in 4-byte containers keeps, written out the plain way: for the
// tests of the packing itself and of the writers that apply it (rampBytesAt() picks single
// bytes of a ramp).
#ifndef ORV_TESTS_SUPPORT_PACKEDBYTES_H
#define ORV_TESTS_SUPPORT_PACKEDBYTES_H

#include <stddef.h>

#include <string>

#include "TestSupport.h"

namespace orv_test {

/**
 * Every 4-byte group of @p input reduced to 3 bytes from byte @p first of the group on (0: the
 * low three, 1: the high three), as far as the three lie inside @p input.
 */
inline std::string keptBytes(const std::string& input, size_t first) {
    std::string packed;
    for (size_t group = first; group + 3 <= input.size(); group += 4) {
        packed += input.substr(group, 3);
    }
    return packed;
}

/** keptBytes() of byteRamp(@p count). */
inline std::string packedRamp(size_t count, size_t first) {
    return keptBytes(byteRamp(count), first);
}

}  // namespace orv_test

#endif  // ORV_TESTS_SUPPORT_PACKEDBYTES_H
