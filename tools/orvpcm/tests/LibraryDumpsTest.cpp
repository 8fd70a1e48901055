// Dump files written through the library's entry points, converted and listed by the tool.

#include <OrvCoreUtils.h>
#include <sndfile.h>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "TestSupport.h"
#include "ToolTestSupport.h"
#include "read/DumpName.h"

using orvpcm_test::runTool;
using orvpcm_test::ToolRun;

namespace {

// A deterministic spread of values over a range, its two ends included.
std::vector<int64_t> spread(size_t count, int64_t lowest, int64_t highest) {
    // The seed is fixed and local, so calls with the same arguments give the same values and a
    // failure can be repeated. Unsigned overflow in the step below is defined and simply wraps.
    std::vector<int64_t> values(count);
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i < count; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The span counts both ends. For 32-bit samples it is 4294967295 + 1, which no longer fits
        // in 32 bits, hence the 64-bit types throughout.
        const uint64_t span = static_cast<uint64_t>(highest - lowest) + 1;
        // The low bits of such a generator repeat after short periods, so the lowest 11 are
        // dropped before the remainder is taken.
        values[i] = lowest + static_cast<int64_t>((state >> 11) % span);
    }
    // Three entries are overwritten, so count must be at least 3. Zero lies within the ranges used
    // here; for kPcm8 it is the lowest value once more.
    values[0] = lowest;
    values[1] = highest;
    values[2] = 0;
    return values;
}

// Takes the low size bytes of value, lowest first. A negative sample arrives converted to
// unsigned, so its two's complement survives the cut: -2 in two bytes becomes FE FF.
void appendLe(std::string& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One encoding: the buffer handed to the library, and what libsndfile must read back from the
// WAV (as 32-bit ints scaled to full scale, or as floats).
struct Samples {
    // A coding fills either ints or floats and leaves the other empty; the test picks the
    // libsndfile read call by that.
    std::string buffer;
    std::vector<int32_t> ints;
    std::vector<float> floats;
};

struct RoundTripCase {
    const char* name;
    int32_t format;
    int32_t flags;
    int32_t channels;
    int32_t rateHz;
    int wavSubtype;
    // Called with the number of samples over all channels, not of frames: six channels of 1500
    // frames ask for 9000.
    std::function<Samples(size_t)> make;
};

// An integer encoding: values spread over [lowest, highest], each handed to the library in
// sizeBytes little-endian bytes as value * storeScale | storeFill, and read back from the WAV as
// (value - zero) * readScale.
struct IntegerCoding {
    // A new coding must keep (value - zero) * readScale within int32_t for both ends, since
    // integers() narrows the product to that type.
    int64_t lowest;
    int64_t highest;
    int sizeBytes;
    int64_t storeScale;
    uint64_t storeFill;
    int64_t zero;
    int64_t readScale;
};

// The scale lifts 16 bits to the full 32-bit range in which libsndfile returns integers: -32768 *
// 65536 is INT32_MIN, and a sample of 1 reads back as 65536.
constexpr IntegerCoding kPcm16{-32768, 32767, 2, 1, 0, 0, 65536};
// Eight-bit samples are unsigned with their middle at 128, so 0 reads back as -128 * 16777216,
// which is INT32_MIN, and 128 reads back as 0.
constexpr IntegerCoding kPcm8{0, 255, 1, 1, 0, 128, 16777216};
constexpr IntegerCoding kPcm32{INT32_MIN, INT32_MAX, 4, 1, 0, 0, 1};
constexpr IntegerCoding kPacked24{-8388608, 8388607, 3, 1, 0, 0, 256};
// Format 4 keeps the low three bytes of each container: 24-bit values, sign-extended.
constexpr IntegerCoding kContainer24Low{-8388608, 8388607, 4, 1, 0, 0, 256};
// With PCM_DUMP_FLAG_PACK_HIGH_BYTES it keeps the high three: 24-bit values shifted up by 8.
constexpr IntegerCoding kContainer24High{-8388608, 8388607, 4, 256, 0x5a, 0, 256};

std::function<Samples(size_t)> integers(IntegerCoding coding) {
    // The coding is captured by value, because the returned function is kept in the case table and
    // runs long after this call has ended.
    return [coding](size_t count) {
        Samples samples;
        for (int64_t value : spread(count, coding.lowest, coding.highest)) {
            // Scaling is done on the signed value and only then converted, so the sign bits reach
            // the top bytes. The fill can be or-ed in because a scale of 256 leaves the low eight
            // bits zero.
            appendLe(samples.buffer,
                     static_cast<uint64_t>(value * coding.storeScale) | coding.storeFill,
                     coding.sizeBytes);
            samples.ints.push_back(static_cast<int32_t>((value - coding.zero) * coding.readScale));
        }
        return samples;
    };
}

Samples pcmFloat(size_t count) {
    Samples samples;
    for (int64_t value : spread(count, -1000000, 1000000)) {
        // Samples run from -1.0 to 1.0. The same float goes into the buffer and into the expected
        // values, so the later comparison can be exact, with no tolerance.
        const float sample = static_cast<float>(value) / 1000000.0f;
        uint32_t bits;
        // The bits are copied out with memcpy, as reading a float through an integer pointer would
        // be undefined behaviour.
        std::memcpy(&bits, &sample, sizeof(bits));
        appendLe(samples.buffer, bits, 4);
        samples.floats.push_back(sample);
    }
    return samples;
}

class WavRoundTrip : public orv_test::RootTest,
                     public ::testing::WithParamInterface<RoundTripCase> {};

std::string dumpPath(const PcmDumpConfig& config) {
    // The library is asked for the name instead of it being spelled out here, so the test follows
    // the library's own naming. The name comes without directory or extension.
    return orv_test::dumpDir() + "/" + android::OrvPcmDump::getPcmFileName(config).string() +
           ".pcm";
}

TEST_P(WavRoundTrip, SamplesReadBackEqual) {
    const RoundTripCase& test = GetParam();
    const std::string outDir = orvpcm_test::freshTestDir();
    // Two buffers, so that the file is the two appended.
    const size_t frames = 1500;
    const Samples samples = test.make(frames * static_cast<size_t>(test.channels));
    // Half the bytes, rounded down to a multiple of the channel count; the split below refines it
    // for format 4.
    const size_t half = samples.buffer.size() / 2 / test.channels * test.channels;
    // The slash in the label cannot stand in a file name. The library turns it into an underscore,
    // which is why the WAV is looked for under round_trip.
    const PcmDumpConfig config{PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, test.flags,  test.format,
                               test.rateHz,           test.channels,      "round/trip"};
    const int32_t flags = PCM_DUMP_FLAG_FORCE | test.flags;
    // Split on a container boundary: format 4 buffers are packed container by container.
    const size_t containerBytes = test.format == PCM_DUMP_FORMAT_PCM_8_24_BIT ? 4 : 1;
    // With format 4 in stereo the buffer holds 3000 * 4 = 12000 bytes, half is 6000, and 6000 % 8
    // is 0, so the first call gets 6000 bytes, or 750 whole frames.
    const size_t split = half - half % (containerBytes * test.channels);
    orv_pcm_writec(samples.buffer.data(), static_cast<uint32_t>(split), config.use, config.point,
                   flags, config.format, config.sampleRate, config.channelCount, config.label);
    orv_pcm_writec(samples.buffer.data() + split,
                   static_cast<uint32_t>(samples.buffer.size() - split), config.use, config.point,
                   flags, config.format, config.sampleRate, config.channelCount, config.label);
    // The stream is stopped, under the same values it was written with, before the tool gets to
    // read its file.
    orv_pcm_stopc(config.use, config.point, 0, config.format, config.sampleRate,
                  config.channelCount, config.label);
    const std::string input = dumpPath(config);
    // A missing dump ends the test here, so that a failure to write it is not reported as a
    // failure to convert it.
    ASSERT_TRUE(orvpcm_test::exists(input)) << input;

    const ToolRun run = runTool({"wav", input, "-o", outDir});
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Even a warning on a successful run counts as a failure.
    EXPECT_EQ("", run.err);

    // For Pcm16Stereo this gives playback_hal_round_trip_48000hz_16bit_2ch.wav. The encoding token
    // comes from the tool's own mapping, and the remaining parts are spelled out.
    const std::string output = outDir + "/playback_hal_round_trip_" + std::to_string(test.rateHz) +
                               "hz_" +
                               orvpcm::encodingToken(orvpcm::encodingOfCode(test.format), 0) + "_" +
                               std::to_string(test.channels) + "ch.wav";
    // Zeroed because libsndfile wants the format field to be 0 when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* wav = sf_open(output.c_str(), SFM_READ, &info);
    // With no handle to ask, sf_strerror(nullptr) tells why the last open failed. From here to
    // sf_close the checks are EXPECTs, so a mismatch does not skip the close.
    ASSERT_NE(nullptr, wav) << output << ": " << sf_strerror(nullptr);
    // Integers of more than 16 bits and more than two channels take WAVE_FORMAT_EXTENSIBLE.
    const bool extensible = test.channels > 2 || test.wavSubtype == SF_FORMAT_PCM_24 ||
                            test.wavSubtype == SF_FORMAT_PCM_32;
    EXPECT_EQ((extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | test.wavSubtype, info.format);
    EXPECT_EQ(test.channels, info.channels);
    EXPECT_EQ(test.rateHz, info.samplerate);
    EXPECT_EQ(static_cast<sf_count_t>(frames), info.frames);
    // One frame more than there is, to see that nothing follows.
    const size_t room = (frames + 1) * static_cast<size_t>(test.channels);
    if (!samples.floats.empty()) {
        std::vector<float> read(room);
        EXPECT_EQ(static_cast<sf_count_t>(frames),
                  sf_readf_float(wav, read.data(), static_cast<sf_count_t>(frames + 1)));
        // Drops the spare frame, as vectors of different lengths would never compare equal.
        read.resize(samples.floats.size());
        EXPECT_EQ(samples.floats, read);
    } else {
        std::vector<int32_t> read(room);
        EXPECT_EQ(static_cast<sf_count_t>(frames),
                  sf_readf_int(wav, read.data(), static_cast<sf_count_t>(frames + 1)));
        read.resize(samples.ints.size());
        EXPECT_EQ(samples.ints, read);
    }
    sf_close(wav);
}

// The last two rows share format code 4 and differ in the flag that picks which three bytes of a
// container are kept; both must come out as 24-bit WAVs.
const RoundTripCase kRoundTripCases[] = {
        {"Pcm16Stereo", PCM_DUMP_FORMAT_PCM_16_BIT, 0, 2, 48000, SF_FORMAT_PCM_16,
         integers(kPcm16)},
        {"Pcm16SixChannels", PCM_DUMP_FORMAT_PCM_16_BIT, 0, 6, 44100, SF_FORMAT_PCM_16,
         integers(kPcm16)},
        {"Pcm8UnsignedMono", PCM_DUMP_FORMAT_PCM_8_BIT, 0, 1, 8000, SF_FORMAT_PCM_U8,
         integers(kPcm8)},
        {"Pcm32Stereo", PCM_DUMP_FORMAT_PCM_32_BIT, 0, 2, 96000, SF_FORMAT_PCM_32,
         integers(kPcm32)},
        {"FloatStereo", PCM_DUMP_FORMAT_PCM_FLOAT, 0, 2, 48000, SF_FORMAT_FLOAT, pcmFloat},
        {"Packed24Mono", PCM_DUMP_FORMAT_PCM_24_BIT_PACKED, 0, 1, 16000, SF_FORMAT_PCM_24,
         integers(kPacked24)},
        {"Container24LowBytes", PCM_DUMP_FORMAT_PCM_8_24_BIT, 0, 2, 48000, SF_FORMAT_PCM_24,
         integers(kContainer24Low)},
        {"Container24HighBytes", PCM_DUMP_FORMAT_PCM_8_24_BIT, PCM_DUMP_FLAG_PACK_HIGH_BYTES, 2,
         48000, SF_FORMAT_PCM_24, integers(kContainer24High)},
};

INSTANTIATE_TEST_SUITE_P(Table, WavRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         orv_test::CaseName());

class LibraryLayout : public orv_test::RootTest {};

std::string markerIn(const std::string& dir) {
    // Takes the first marker the listing gives, or an empty string if there is none, which callers
    // must check before using the result.
    for (const std::string& name : orv_test::listDir(dir)) {
        if (name.rfind("timestamp_", 0) == 0) {
            // timestamp_YYYY-MM-DD-hh-mm-ss.log -> YYYY-MM-DDThh:mm:ss
            std::string start = name.substr(10, 19);
            start[10] = 'T';
            start[13] = ':';
            start[16] = ':';
            return start;
        }
    }
    return "";
}

std::string jsonRowOf(const std::string& json, const std::string& path) {
    // The closing quote is part of the search, so a path that merely begins with the wanted one
    // does not match.
    const size_t at = json.find("{\"path\": \"" + path + "\"");
    if (at == std::string::npos) return "";
    // The row is cut at the first closing brace, so this works only for rows without nested
    // objects and without that character in a string.
    return json.substr(at, json.find('}', at) - at + 1);
}

TEST_F(LibraryLayout, RecordAndApCallDumpsListedWithStartTimes) {
    // 1600 samples of 16 bits make 3200 bytes, the size expected in all three rows below.
    const std::string pcm = orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, 16000, 1600));
    // A record dump: its stream is named by the caller, so the name says nothing of its coding.
    orv_rec_pcm_set_dumpstate(3, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("rec_main", pcm.data(), static_cast<uint32_t>(pcm.size()),
                     PCM_DUMP_POINT_PROXY);
    // Stops by use and point alone, so format, rate, channels and label are left at zero and null.
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0,
                  0, nullptr);
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    // An AP-call dump of the track point.
    orv_ap_call_pcm_set_dumpstate(2, PCM_DUMP_POINT_TRACK);
    // No force flag here: the dump state set above is what lets this stream be written, and its
    // value 2 names the directory apcall_2.
    orv_pcm_writec(pcm.data(), static_cast<uint32_t>(pcm.size()), PCM_DUMP_USE_PLAYBACK,
                   PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 16000, 1, "dl");
    orv_pcm_stopc(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_TRACK, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 16000,
                  1, "dl");
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_TRACK);
    // And a forced stream at the top level.
    orv_pcm_write(pcm.data(), static_cast<uint32_t>(pcm.size()), PCM_DUMP_USE_PLAYBACK,
                  PCM_DUMP_POINT_HAL, PCM_DUMP_FLAG_FORCE, PCM_DUMP_FORMAT_PCM_16_BIT, 16000, 2,
                  "id%d", 7);
    orv_pcm_stop(PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, PCM_DUMP_FORMAT_PCM_16_BIT, 16000, 2,
                 "id%d", 7);

    const std::string recordStart = markerIn(orv_test::dumpDir() + "/rec_3");
    const std::string apCallStart = markerIn(orv_test::dumpDir() + "/apcall_2");
    ASSERT_FALSE(recordStart.empty());
    ASSERT_FALSE(apCallStart.empty());

    // Run inside the dump directory, so the listed paths are relative and can be compared in full.
    const ToolRun run = runTool({"ls", "--json", "."}, orv_test::dumpDir());
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(
            "{\"path\": \"playback_hal_id7_16000hz_16bit_2ch.pcm\", \"directory\": \".\", "
            "\"start\": null, \"use\": \"playback\", \"point\": \"hal\", \"label\": \"id7\", "
            "\"rate\": 16000, \"encoding\": \"16bit\", \"channels\": 2, \"size\": 3200, "
            "\"frames\": 800, \"duration\": 0.050000, \"partial_frame_bytes\": 0}",
            jsonRowOf(run.out, "playback_hal_id7_16000hz_16bit_2ch.pcm"));
    // The size is still known, but with no rate, encoding or channel count in the name, frames and
    // duration must be null rather than guessed.
    EXPECT_EQ("{\"path\": \"rec_3/rec_main.pcm\", \"directory\": \"rec_3\", \"start\": \"" +
                      recordStart +
                      "\", \"use\": null, \"point\": null, \"label\": \"rec_main\", \"rate\": "
                      "null, \"encoding\": null, \"channels\": null, \"size\": 3200, \"frames\": "
                      "null, \"duration\": null, \"partial_frame_bytes\": 0}",
              jsonRowOf(run.out, "rec_3/rec_main.pcm"));
    EXPECT_EQ(
            "{\"path\": \"apcall_2/playback_track_dl_16000hz_16bit_1ch.pcm\", \"directory\": "
            "\"apcall_2\", \"start\": \"" +
                    apCallStart +
                    "\", \"use\": \"playback\", \"point\": \"track\", \"label\": \"dl\", "
                    "\"rate\": 16000, \"encoding\": \"16bit\", \"channels\": 1, \"size\": "
                    "3200, \"frames\": 1600, \"duration\": 0.100000, "
                    "\"partial_frame_bytes\": 0}",
            jsonRowOf(run.out, "apcall_2/playback_track_dl_16000hz_16bit_1ch.pcm"));
}

TEST_F(LibraryLayout, RecordStreamConvertsWithTypedParameters) {
    const std::string outDir = orvpcm_test::freshTestDir();
    const std::string pcm = orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.5, 440, 16000, 1600));
    orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY);
    orv_rec_pcm_dump("rec_main", pcm.data(), static_cast<uint32_t>(pcm.size()),
                     PCM_DUMP_POINT_PROXY);
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0,
                  0, nullptr);
    const std::string input = orv_test::dumpDir() + "/rec_1/rec_main.pcm";

    // Without parameters the tool must refuse, name the options it lacks and leave no output
    // behind.
    const ToolRun refused = runTool({"wav", input, "-o", outDir});
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_NE(std::string::npos, refused.err.find("give --rate, --format and --channels"))
            << refused.err;
    EXPECT_TRUE(orv_test::listDir(outDir).empty());

    const ToolRun run = runTool({"wav", input, "-o", outDir, "--rate", "16000", "--format", "16bit",
                                 "--channels", "1"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    SF_INFO info{};
    SNDFILE* wav = sf_open((outDir + "/rec_main.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, wav);
    std::vector<short> read(1600);
    // This call counts single samples, not frames; with one channel the two are the same.
    EXPECT_EQ(1600, sf_read_short(wav, read.data(), 1600));
    sf_close(wav);
    EXPECT_EQ(orvpcm_test::sine16(0.5, 440, 16000, 1600), read);
}

}  // namespace
