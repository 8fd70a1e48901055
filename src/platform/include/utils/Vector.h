/*
 * Host stand-in for the platform's android::Vector<T>: a growable array whose elements are copied
 * and destroyed by T's own copy constructor and destructor.
 */
#ifndef ORV_PLATFORM_UTILS_VECTOR_H
#define ORV_PLATFORM_UTILS_VECTOR_H

#include <stdlib.h>
#include <sys/types.h>

#include <new>

#include <utils/Errors.h>

namespace android {

template <typename TYPE>
class Vector {
  public:
    Vector() : mItems(nullptr), mSize(0), mCapacity(0) {}
    Vector(const Vector& other) : Vector() { appendAll(other); }
    Vector& operator=(const Vector& other) {
        if (this != &other) {
            clear();
            appendAll(other);
        }
        return *this;
    }
    ~Vector() {
        clear();
        free(mItems);
    }

    size_t size() const { return mSize; }
    bool isEmpty() const { return mSize == 0; }
    const TYPE& operator[](size_t index) const { return mItems[index]; }
    const TYPE& itemAt(size_t index) const { return mItems[index]; }
    TYPE& editItemAt(size_t index) { return mItems[index]; }

    /** Appends a copy of @p item; returns its index, or NO_MEMORY when the array cannot grow. */
    ssize_t add(const TYPE& item) {
        if (mSize == mCapacity && !grow()) return NO_MEMORY;
        new (&mItems[mSize]) TYPE(item);
        return static_cast<ssize_t>(mSize++);
    }

    /** Removes @p count items from @p index on; the later ones move up in order. */
    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mSize || count > mSize - index) return BAD_VALUE;
        for (size_t i = index; i + count < mSize; ++i) mItems[i] = mItems[i + count];
        for (size_t i = mSize - count; i < mSize; ++i) mItems[i].~TYPE();
        mSize -= count;
        return static_cast<ssize_t>(index);
    }

    void clear() {
        for (size_t i = 0; i < mSize; ++i) mItems[i].~TYPE();
        mSize = 0;
    }

  private:
    bool grow() {
        size_t capacity = mCapacity == 0 ? 4 : mCapacity * 2;
        TYPE* items = static_cast<TYPE*>(malloc(capacity * sizeof(TYPE)));
        if (items == nullptr) return false;
        for (size_t i = 0; i < mSize; ++i) {
            new (&items[i]) TYPE(mItems[i]);
            mItems[i].~TYPE();
        }
        free(mItems);
        mItems = items;
        mCapacity = capacity;
        return true;
    }

    void appendAll(const Vector& other) {
        for (size_t i = 0; i < other.mSize; ++i) add(other.mItems[i]);
    }

    TYPE* mItems;
    size_t mSize;
    size_t mCapacity;
};

}  // namespace android

#endif /* ORV_PLATFORM_UTILS_VECTOR_H */
