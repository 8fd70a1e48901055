// Host android::String8 with inline storage for short texts.

#include <utils/String8.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace android {

// Holds a terminated text in the inline array until it outgrows that, then in a heap block. mData
// points at whichever is in use, and mCapacity leaves out the terminator. The other constructors
// start from this empty state, and changes to the text go through append() or appendFormatV(),
// which call reserve() for room.
String8::String8() : mData(mInline), mLength(0), mCapacity(kInlineCapacity) {
    mInline[0] = '\0';
}

String8::String8(const char* text) : String8() {
    setTo(text);
}

String8::String8(const char* text, size_t numChars) : String8() {
    setTo(text, numChars);
}

// Copies the characters, not the pointer, since mData may point into the other object's inline
// array. If memory runs out the copy is left empty.
String8::String8(const String8& other) : String8() {
    setTo(other);
}

String8& String8::operator=(const String8& other) {
    if (this != &other) setTo(other);
    return *this;
}

String8::~String8() {
    if (mData != mInline) free(mData);
}

// Grows to at least double, so a full capacity of 20 asked for 21 becomes 40. On failure the old
// text and buffer stay as they were; on success earlier pointers into the text may dangle.
bool String8::reserve(size_t capacity) {
    if (capacity <= mCapacity) return true;
    size_t grown = mCapacity * 2 > capacity ? mCapacity * 2 : capacity;
    char* data = static_cast<char*>(malloc(grown + 1));
    if (data == nullptr) return false;
    memcpy(data, mData, mLength + 1);
    if (mData != mInline) free(mData);
    mData = data;
    mCapacity = grown;
    return true;
}

status_t String8::setTo(const String8& other) {
    if (this == &other) return OK;
    return setTo(other.mData, other.mLength);
}

status_t String8::setTo(const char* text) {
    return setTo(text, text != nullptr ? strlen(text) : 0);
}

// The old text is dropped first, so a failed allocation leaves the string empty.
status_t String8::setTo(const char* text, size_t numChars) {
    mLength = 0;
    mData[0] = '\0';
    return append(text, numChars);
}

status_t String8::append(const String8& other) {
    return append(other.mData, other.mLength);
}

status_t String8::append(const char* text) {
    return append(text, text != nullptr ? strlen(text) : 0);
}

status_t String8::append(const char* text, size_t numChars) {
    // Returns before the text is touched, which lets a null pointer with length 0 through.
    if (numChars == 0) return OK;
    if (!reserve(mLength + numChars)) return NO_MEMORY;
    memmove(mData + mLength, text, numChars);
    mLength += numChars;
    mData[mLength] = '\0';
    return OK;
}

status_t String8::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    status_t result = appendFormatV(fmt, args);
    va_end(args);
    return result;
}

// Formats straight into the spare room and repeats only if that was too small. With length 5 and
// capacity 10, an 8-character result exceeds the 5 free, so room for 13 is reserved and the text
// is formatted again.
status_t String8::appendFormatV(const char* fmt, va_list args) {
    va_list measure;
    // The first pass uses up its argument list, so it works on a copy and leaves args for the
    // second.
    va_copy(measure, args);
    int length = vsnprintf(mData + mLength, mCapacity - mLength + 1, fmt, measure);
    va_end(measure);
    if (length < 0) {
        mData[mLength] = '\0';
        return BAD_VALUE;
    }
    size_t added = static_cast<size_t>(length);
    if (added > mCapacity - mLength) {
        if (!reserve(mLength + added)) {
            // Cuts off the partial output of the first pass, restoring the text from before the
            // call.
            mData[mLength] = '\0';
            return NO_MEMORY;
        }
        vsnprintf(mData + mLength, added + 1, fmt, args);
    }
    mLength += added;
    return OK;
}

String8 String8::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String8 result = formatV(fmt, args);
    va_end(args);
    return result;
}

// The status is not passed on: a failed format yields an empty string.
String8 String8::formatV(const char* fmt, va_list args) {
    String8 result;
    result.appendFormatV(fmt, args);
    return result;
}

bool String8::operator==(const String8& other) const {
    return mLength == other.mLength && memcmp(mData, other.mData, mLength) == 0;
}

}  // namespace android
