/*
 * 24 significant bits in 4-byte containers (audio format 4), packed to 3 bytes a sample, buffer
 * to buffer. No I/O, no allocation, no lock: safe anywhere.
 */
#ifndef ORV_DUMP_IO_SAMPLEPACKING_H
#define ORV_DUMP_IO_SAMPLEPACKING_H

#include <stddef.h>
#include <stdint.h>

namespace android {
namespace dump {

/**
 * Number of 3-byte groups that packing @p srcBytes bytes gives: one for every 4-byte group whose
 * three kept bytes lie inside the source. @p keepHighBytes keeps bytes 1..3 of each group
 * (the group then starts one byte later), else bytes 0..2.
 */
size_t packedGroupCount(size_t srcBytes, bool keepHighBytes);

/**
 * Packs the groups of @p src (@p srcBytes bytes) from group @p firstGroup on, at most
 * @p maxGroups of them, into @p dst, 3 bytes each; returns the groups packed. @p dst must hold
 * 3 * maxGroups + 1 bytes: each group is moved as one 4-byte copy whose fourth byte the next group
 * overwrites (only a last group whose four bytes would reach past the source is moved as 3).
 * Nothing past @p srcBytes is read.
 */
size_t pack24In32(uint8_t* dst, const uint8_t* src, size_t srcBytes, bool keepHighBytes,
                  size_t firstGroup, size_t maxGroups);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_SAMPLEPACKING_H
