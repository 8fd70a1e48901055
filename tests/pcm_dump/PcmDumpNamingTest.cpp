/*
 * Checks the base name that getPcmFileName builds from a descriptor, without using a dumper
 * object, a directory or a file. The test body runs once for each row of a table, which pairs a
 * descriptor with the exact text expected, and CaseName is handed to the suite to name the runs. A
 * new naming rule therefore needs only a new row.
 */
#include <OrvCoreUtils.h>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "TestSupport.h"

using android::OrvPcmDump;

namespace {

struct NamingCase {
    const char* name;
    PcmDumpConfig config;
    const char* expected;
};

class PcmDumpNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(PcmDumpNaming, BuildsBaseName) {
    EXPECT_STREQ(GetParam().expected, OrvPcmDump::getPcmFileName(GetParam().config).string());
}

// Use and point are plain ints so that a row can hold values outside the named ones, such as use 4
// or point -1. The arguments are not in member order: rate comes before format here, and flags
// come last so that rows can omit them.
PcmDumpConfig config(int use, int point, const char* label, int rate, int format, int channels,
                     int flags = 0) {
    return PcmDumpConfig{static_cast<PcmDumpUse>(use),
                         static_cast<PcmDumpPoint>(point),
                         flags,
                         format,
                         rate,
                         channels,
                         label};
}

// A null label adds nothing, while an empty one still adds its underscore. Rate, format and
// channels add a part only when above 0. Point -1 drops just the use and point words, but point 6
// or use 4 empties the whole name, label included.
const NamingCase kNamingCases[] = {
        {"PlaybackHal", config(1, 5, nullptr, 48000, 1, 2), "playback_hal_48000hz_16bit_2ch"},
        {"DebugTrackLabel", config(0, 1, "mixer", 0, 0, 0), "debug_track_mixer"},
        {"EmptyLabelKeepsSeparator", config(3, 0, "", 0, 0, 0), "record_proxy_"},
        {"ApcallThread24Bit", config(2, 4, "dl", 16000, 4, 1),
         "apcall_thread_dl_16000hz_24bit_1ch"},
        {"NegativePointDropsUseAndPoint", config(1, -1, "x", 0, 0, 0), "_x"},
        {"NegativePointNothingElse", config(1, -1, nullptr, 0, 0, 0), ""},
        {"PackedAndContainer24BitShareName", config(1, 5, nullptr, 0, 6, 0), "playback_hal_24bit"},
        {"Float", config(1, 5, nullptr, 0, 5, 0), "playback_hal_float"},
        {"EightBit", config(1, 5, nullptr, 0, 2, 0), "playback_hal_8bit"},
        {"ThirtyTwoBit", config(1, 5, nullptr, 0, 3, 0), "playback_hal_32bit"},
        {"Dsd", config(1, 5, nullptr, 0, 0x1A000000, 0), "playback_hal_dsd"},
        {"UnlistedFormat", config(1, 5, nullptr, 0, 7, 0), "playback_hal_format_7"},
        {"UnlistedLargeFormat", config(1, 5, nullptr, 0, 0x1A000001, 0),
         "playback_hal_format_436207617"},
        {"NegativeFormatRateChannels", config(1, 5, nullptr, -8000, -1, -2), "playback_hal"},
        {"FlagsNeverInName", config(1, 5, nullptr, 48000, 1, 2, 0xff),
         "playback_hal_48000hz_16bit_2ch"},
        {"SlashInLabelStaysInDirectory", config(0, 1, "../../etc/x", 0, 0, 0),
         "debug_track_.._.._etc_x"},
        {"UseOutOfRangeGivesNoName", config(4, 1, "x", 48000, 1, 2), ""},
        {"NegativeUseGivesNoName", config(-1, 1, "x", 0, 0, 0), ""},
        {"PointAboveHalGivesNoName", config(1, 6, "x", 0, 0, 0), ""},
        {"MaxValues", config(1, 0, nullptr, 2147483647, 0, 2147483647),
         "playback_proxy_2147483647hz_2147483647ch"},
};

INSTANTIATE_TEST_SUITE_P(Table, PcmDumpNaming, ::testing::ValuesIn(kNamingCases),
                         orv_test::CaseName());

}  // namespace
