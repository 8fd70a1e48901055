/*
 * Base names as the dumpers use them, as table keys and in file names: every "/" becomes "_", so
 * that no name reaches outside its directory.
 */
#ifndef ORV_DUMP_IO_SAFENAME_H
#define ORV_DUMP_IO_SAFENAME_H

#include <optional>

#include <utils/String8.h>

namespace android {
namespace dump {

/** A name without slashes; a name that has none is used as it is (no copy). */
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

#endif  // ORV_DUMP_IO_SAFENAME_H
