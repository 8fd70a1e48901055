/*
 * File work shared by the two dumpers: directories, dump files, timestamp markers, the path
 * texts, and the sample writer with its 3-of-4 byte packing. Nothing here logs; each dumper logs
 * in its own words.
 */
#ifndef ORV_PCM_DUMP_DUMPFILEIO_H
#define ORV_PCM_DUMP_DUMPFILEIO_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include <optional>

#include <utils/String8.h>

namespace android {
namespace dump {

enum class DirResult { kExisted, kCreated, kFailed };

/** One directory level with mode 0777 (made, then chmod-ed past the creation mask). */
DirResult makeDirectory(const char* path);

/** Opens @p path for writing, created or truncated, without following a link at its last
 * component; mode 0666 is set on the opened descriptor. Null on failure. */
FILE* openDumpFile(const char* path);

/** Creates the empty marker file @p path (mode 0775 on the descriptor, no link followed) and
 * closes it; false when it could not be opened. */
bool createMarkerFile(const char* path);

/** Formats "<dir>/timestamp_<YYYY-MM-DD-hh-mm-ss>.log" of local @p startTime into @p out. */
void formatMarkerPath(char* out, size_t outBytes, const char* dir, time_t startTime);

/** "<dir>/<name>.pcm". */
String8 dumpFilePath(const char* dir, const String8& name);

/** Appends a buffer: format 4 as 3 bytes of every 4 (bytes 1..3 when @p keepHighBytes, else
 * bytes 0..2), everything else unchanged. Gathers packed groups on the stack; no heap. */
void writeSamples(FILE* file, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes);

/** True when @p point indexes one of the six switches and that switch is on. */
inline bool pointIsOn(const bool (&switches)[6], int32_t point) {
    return point >= 0 && point < 6 && switches[point];
}

/**
 * A base name as the dumpers use it, as table key and in paths: every "/" becomes "_", so that
 * no name reaches outside its directory. Names without a slash are used as they are (no copy).
 */
class SafeName {
public:
    explicit SafeName(const String8& name);
    const String8& get() const { return mCopy ? *mCopy : mName; }

private:
    const String8& mName;
    std::optional<String8> mCopy;
};

/** Appends @p text to @p out with every "/" as "_". */
void appendWithoutSlashes(String8& out, const char* text);

}  // namespace dump
}  // namespace android

#endif  // ORV_PCM_DUMP_DUMPFILEIO_H
