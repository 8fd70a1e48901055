// 24-in-32 packing, buffer to buffer: which bytes of each group are kept, where the groups end,
// and the windows that let a caller pack a long buffer a piece at a time.

#include "CaseName.h"
#include "dump_io/SamplePacking.h"

#include <stdint.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PackedBytes.h"

namespace {

using android::dump::pack24In32;
using android::dump::packedGroupCount;
using orv_test::byteRamp;
using orv_test::CaseName;
using orv_test::packedRamp;
using orv_test::rampBytesAt;

// Packs all of @p input, @p piece groups at a time, as a writer with a bounded scratch buffer
// does.
std::string packInPieces(const std::string& input, bool high, size_t piece) {
    std::vector<uint8_t> scratch(3 * piece + 1);
    std::string packed;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t group = 0;;) {
        const size_t done = pack24In32(scratch.data(), src, input.size(), high, group, piece);
        if (done == 0) break;
        packed.append(reinterpret_cast<const char*>(scratch.data()), 3 * done);
        group += done;
    }
    return packed;
}

struct PackCase {
    const char* name;
    bool high;
    size_t inputBytes;
    std::string expected;  // out of byteRamp(inputBytes)
};

class SamplePacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(SamplePacking, KeepsThreeBytesOfEveryWholeGroup) {
    const PackCase& c = GetParam();
    const std::string input = byteRamp(c.inputBytes);
    EXPECT_EQ(c.expected.size() / 3, packedGroupCount(c.inputBytes, c.high));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1024}, size_t{100000}}) {
        EXPECT_EQ(c.expected, packInPieces(input, c.high, piece)) << "pieces of " << piece;
    }
}

const PackCase kPackCases[] = {
        {"Low8", false, 8, rampBytesAt({0, 1, 2, 4, 5, 6})},
        {"High8", true, 8, rampBytesAt({1, 2, 3, 5, 6, 7})},
        {"Low7KeepsTrailingGroup", false, 7, rampBytesAt({0, 1, 2, 4, 5, 6})},
        {"High7DropsTrailingGroup", true, 7, rampBytesAt({1, 2, 3})},
        {"Low6", false, 6, rampBytesAt({0, 1, 2})},
        {"Low5", false, 5, rampBytesAt({0, 1, 2})},
        {"Low3", false, 3, rampBytesAt({0, 1, 2})},
        {"High3GivesNothing", true, 3, ""},
        {"Low2GivesNothing", false, 2, ""},
        {"ZeroBytes", false, 0, ""},
        {"LowManyGroups", false, 4 * 5000 + 3, packedRamp(4 * 5000 + 3, 0)},
        {"HighManyGroups", true, 4 * 5000, packedRamp(4 * 5000, 1)},
};

INSTANTIATE_TEST_SUITE_P(Table, SamplePacking, ::testing::ValuesIn(kPackCases), CaseName());

TEST(SamplePackingWindow, PastTheLastGroupPacksNothing) {
    const std::string input = byteRamp(16);
    uint8_t out[16];
    const uint8_t* src = reinterpret_cast<const uint8_t*>(input.data());
    EXPECT_EQ(0u, pack24In32(out, src, input.size(), false, 4, 10));
    EXPECT_EQ(0u, pack24In32(out, src, input.size(), false, 0, 0));
    EXPECT_EQ(2u, pack24In32(out, src, input.size(), false, 2, 10));
    EXPECT_EQ(rampBytesAt({8, 9, 10, 12, 13, 14}), std::string(reinterpret_cast<char*>(out), 6));
}

// Each source is a heap block of exactly its length, so that a sanitizer build sees any byte
// read beyond it; the destination is exactly 3 * groups + 1 bytes, as documented.
TEST(SamplePackingBounds, ReadsAndWritesOnlyInsideTheBuffers) {
    for (const bool high : {false, true}) {
        for (size_t bytes = 0; bytes <= 41; ++bytes) {
            std::unique_ptr<uint8_t[]> src(new uint8_t[bytes == 0 ? 1 : bytes]);
            for (size_t i = 0; i < bytes; ++i) src[i] = static_cast<uint8_t>(i);
            const size_t groups = packedGroupCount(bytes, high);
            std::unique_ptr<uint8_t[]> dst(new uint8_t[3 * groups + 1]);
            EXPECT_EQ(groups, pack24In32(dst.get(), src.get(), bytes, high, 0, groups));
            const std::string packed(reinterpret_cast<char*>(dst.get()), 3 * groups);
            EXPECT_EQ(packedRamp(bytes, high ? 1 : 0), packed) << bytes << " bytes";
        }
    }
}

}  // namespace
