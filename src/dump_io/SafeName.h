/*
 * Base names as the dumpers use them, as table keys and in file names: every "/" becomes "_", so
 * that no name reaches outside its directory. Names are looked at through views, so that a
 * buffer's name built on the stack is never copied to the heap.
 */
#ifndef ORV_DUMP_IO_SAFENAME_H
#define ORV_DUMP_IO_SAFENAME_H

#include <stddef.h>
#include <string.h>

#include <utils/String8.h>

namespace android {
namespace dump {

/** Some text and its length, owned elsewhere. */
struct NameView {
    const char* text;
    size_t length;

    explicit NameView(const String8& name) : text(name.string()), length(name.length()) {}
    NameView(const char* nameText, size_t nameLength) : text(nameText), length(nameLength) {}

    bool operator==(const String8& name) const {
        return name.length() == length && memcmp(name.string(), text, length) == 0;
    }
};

/**
 * A name without slashes. A name that has none is used as it is (no copy); one that has is copied
 * with "_" in their place, on the stack when it is short, to the heap only when it is long.
 */
class SafeName {
  public:
    explicit SafeName(NameView name);
    explicit SafeName(const String8& name) : SafeName(NameView(name)) {}
    SafeName(const SafeName&) = delete;
    SafeName& operator=(const SafeName&) = delete;

    NameView get() const { return mView; }

  private:
    static constexpr size_t kInlineBytes = 256;
    char mInline[kInlineBytes];
    String8 mLong;
    NameView mView;
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_SAFENAME_H
