/*
 * Host stand-in for the platform's android::String8: a growable NUL-terminated text that owns its
 * storage. Texts of up to kInlineCapacity characters live inside the object, so the short names
 * built on audio threads never touch the heap.
 */
#ifndef ORV_PLATFORM_UTILS_STRING8_H
#define ORV_PLATFORM_UTILS_STRING8_H

#include <stdarg.h>
#include <stddef.h>

#include <utils/Errors.h>

namespace android {

class __attribute__((visibility("default"))) String8 {
  public:
    /** Characters held without a heap allocation. */
    static constexpr size_t kInlineCapacity = 159;

    String8();
    explicit String8(const char* text);
    String8(const char* text, size_t numChars);
    String8(const String8& other);
    String8& operator=(const String8& other);
    ~String8();

    /** A new text formatted printf-style. */
    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static String8 formatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

    status_t setTo(const String8& other);
    status_t setTo(const char* text);
    status_t setTo(const char* text, size_t numChars);
    status_t append(const String8& other);
    status_t append(const char* text);
    status_t append(const char* text, size_t numChars);
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

    const char* c_str() const { return mData; }
    const char* string() const { return mData; }
    operator const char*() const { return mData; }
    size_t length() const { return mLength; }
    size_t size() const { return mLength; }
    size_t bytes() const { return mLength; }
    bool isEmpty() const { return mLength == 0; }

    bool operator==(const String8& other) const;
    bool operator!=(const String8& other) const { return !(*this == other); }

  private:
    /** Makes room for @p capacity characters plus the NUL, keeping the text. */
    bool reserve(size_t capacity);

    char* mData;
    size_t mLength;
    size_t mCapacity;
    char mInline[kInlineCapacity + 1];
};

}  // namespace android

#endif /* ORV_PLATFORM_UTILS_STRING8_H */
