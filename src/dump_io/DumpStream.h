/*
 * The file mechanism's side of one open dump file: where it was created, and the appending of
 * buffers to it. Each DumpFileEntry owns one, made with the file and freed when it is closed.
 */
#ifndef ORV_DUMP_IO_DUMPSTREAM_H
#define ORV_DUMP_IO_DUMPSTREAM_H

#include <stdint.h>

#include <OrvCoreUtils.h>

#include "dump_io/DumpTree.h"

namespace android {
namespace dump {

struct DumpStream {
    DirKey dir; /**< the directory the file was created in */
};

/**
 * Appends one buffer to the entry's file: format 4 packed to 3 bytes a sample (bytes 1..3 of each
 * 4 when @p keepHighBytes, else bytes 0..2), every other format unchanged. No heap.
 */
void appendBuffer(DumpFileEntry& entry, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPSTREAM_H
