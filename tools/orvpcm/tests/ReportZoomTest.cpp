// The report's close-ups: one lane per point, at any place of the files, as a PNG.

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CaseName.h"
#include "ToolTestSupport.h"
#include "read/DumpFile.h"
#include "report/ReportZoom.h"

namespace {

struct ZoomCase {
    const char* name;
    double centreSeconds;  // of a 1 s file
};

// Cairo calls this repeatedly while decoding. The closure pairs the PNG bytes with the offset of
// the next unread one. A request that runs past the end is refused whole, so the offset moves only
// by bytes that were delivered.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::pair<const std::string*, size_t>*>(closure);
    if (bytes->second + length > bytes->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(bytes->first->data() + bytes->second, length, data);
    bytes->second += length;
    return CAIRO_STATUS_SUCCESS;
}

class ReportZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ReportZoom, DrawsALanePerPointWhereverTheEventIs) {
    const std::string dir = orvpcm_test::freshTestDir();
    const std::string track = dir + "/playback_track_x_16000hz_16bit_2ch.pcm";
    const std::string hal = dir + "/playback_hal_x_48000hz_16bit_1ch.pcm";
    std::vector<int16_t> stereo;
    // Channel 2 is channel 1 inverted, so 16000 mono samples become 32000 interleaved ones, which
    // at 16000 Hz and two channels is 1 s.
    for (int16_t sample : orvpcm_test::sine16(0.5, 440, 16000, 16000)) {
        stereo.push_back(sample);
        stereo.push_back(static_cast<int16_t>(-sample));
    }
    orvpcm_test::writeBytes(track, orvpcm_test::pcm16Bytes(stereo));
    orvpcm_test::writeBytes(hal,
                            orvpcm_test::pcm16Bytes(orvpcm_test::sine16(0.1, 440, 48000, 48000)));
    const orvpcm::DumpFile trackFile = orvpcm::inspectDumpFile(track, {});
    const orvpcm::DumpFile halFile = orvpcm::inspectDumpFile(hal, {});
    // Points of different rates and channel counts, the second 5 ms later.
    const std::string png =
            orvpcm::renderZoomPng({{&trackFile, "track", 0, false}, {&halFile, "hal", 0.005, true}},
                                  GetParam().centreSeconds, 0.05, "dropout ch 1", 760);

    std::pair<const std::string*, size_t> reading{&png, 0};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
            cairo_image_surface_create_from_png_stream(readBytes, &reading), cairo_surface_destroy);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image.get()));
    EXPECT_EQ(760, cairo_image_surface_get_width(image.get()));
    // 8 pixels above the first lane, two lanes of 96 and 44 below them: 244 in all.
    EXPECT_EQ(8 + 2 * 96 + 44, cairo_image_surface_get_height(image.get()));
    // The offset reaches the size only if the decoder consumed the last byte, so nothing trails
    // the image.
    EXPECT_EQ(png.size(), reading.second) << "one whole PNG";

    // The lane of the point the event was found at is tinted; the other is not.
    cairo_surface_flush(image.get());
    const unsigned char* pixels = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    // A row takes stride bytes, which may be more than width times 4, so y must be scaled by the
    // stride.
    auto red = [&](int x, int y) { return pixels[y * stride + x * 4 + 2]; };  // BGRA in memory
    auto blue = [&](int x, int y) { return pixels[y * stride + x * 4]; };
    // Row 108 is 4 pixels into the second lane and row 12 is 4 pixels into the first. Comparing
    // red with blue leaves the exact shades free to change.
    EXPECT_GT(red(98, 8 + 96 + 4), blue(98, 8 + 96 + 4)) << "hal's lane";
    EXPECT_LT(red(98, 8 + 4), blue(98, 8 + 4)) << "track's lane";
}

// Both files last 1 s, so 0.0 and 1.0 sit on their edges and 3.0 lies 2 s beyond them. The image
// size and the tint are expected to be the same in every case.
const ZoomCase kZoomCases[] = {
        {"AtTheStart", 0.0},
        {"Inside", 0.5},
        {"AtTheEnd", 1.0},
        {"PastTheEnd", 3.0},
};

INSTANTIATE_TEST_SUITE_P(Table, ReportZoom, ::testing::ValuesIn(kZoomCases), orv_test::CaseName());

}  // namespace
