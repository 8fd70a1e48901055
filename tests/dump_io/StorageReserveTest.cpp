// The storage reserve's size, and how often a stream looks at the storage as it fills.

#include "dump_io/DumpStream.h"
#include "dump_io/StorageReserve.h"

#include <stdint.h>

#include <gtest/gtest.h>

namespace {

using android::dump::bytesUntilStorageCheck;
using android::dump::storageReserveBytes;

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;

TEST(StorageReserveSize, IsFivePercentOfTheFileSystemAtMost512MiB) {
    EXPECT_EQ(0u, storageReserveBytes(0));
    EXPECT_EQ(8 * kMiB / 100 * 5, storageReserveBytes(8 * kMiB));
    EXPECT_EQ(kGiB / 100 * 5, storageReserveBytes(kGiB));
    EXPECT_EQ(512 * kMiB, storageReserveBytes(64 * kGiB));
    EXPECT_EQ(512 * kMiB, storageReserveBytes(4096 * kGiB));
}

TEST(StorageCheckInterval, ShrinksAsTheFreeSpaceNearsTheReserve) {
    EXPECT_EQ(kMiB, bytesUntilStorageCheck(10 * kGiB, 512 * kMiB));
    EXPECT_EQ(kMiB / 2, bytesUntilStorageCheck(3 * kMiB, kMiB));
    EXPECT_EQ(64u << 10, bytesUntilStorageCheck(kMiB + 100, kMiB));
    EXPECT_EQ(64u << 10, bytesUntilStorageCheck(kMiB / 2, kMiB));  // below the reserve
}

}  // namespace
