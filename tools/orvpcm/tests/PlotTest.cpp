// The plot: a PNG of the asked size that shows something.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "write/PcmPlot.h"

using orvpcm_test::runTool;

namespace {

class Plot : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = orvpcm_test::freshTestDir();
        // Stereo: a tone on the left, a tone with a click on the right.
        const std::vector<int16_t> left = orvpcm_test::sine16(0.6, 440, 16000, 32000);
        const std::vector<int16_t> right = orvpcm_test::sine16(0.3, 3000, 16000, 32000);
        std::vector<int16_t> frames;
        for (size_t n = 0; n < left.size(); ++n) {
            frames.push_back(left[n]);
            frames.push_back(n == 16000 ? 20000 : right[n]);
        }
        mInput = mDir + "/playback_hal_tone_16000hz_16bit_2ch.pcm";
        orvpcm_test::writeBytes(mInput, orvpcm_test::pcm16Bytes(frames));
    }

    std::string mDir;
    std::string mInput;
};

struct Png {
    cairo_status_t status;
    int width;
    int height;
    size_t colours;
    size_t alarmPixels;  // in the red of marks and full-scale touches
};

Png readPng(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    Png png{cairo_surface_status(surface), 0, 0, 0, 0};
    if (png.status == CAIRO_STATUS_SUCCESS) {
        png.width = cairo_image_surface_get_width(surface);
        png.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::set<uint32_t> colours;
        for (int y = 0; y < png.height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            colours.insert(row, row + png.width);
            png.alarmPixels +=
                    static_cast<size_t>(std::count_if(row, row + png.width, [](uint32_t pixel) {
                        return (pixel & 0xFFFFFF) == 0xD91E19;
                    }));
        }
        png.colours = colours.size();
    }
    cairo_surface_destroy(surface);
    return png;
}

TEST_F(Plot, WritesPngOfAskedSize) {
    const std::string output = mDir + "/tone.png";
    const orvpcm_test::ToolRun run =
            runTool({"plot", mInput, "-o", output, "--width", "900", "--height", "760"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("\x89PNG\r\n\x1a\n", orvpcm_test::readBytes(output).substr(0, 8));
    const Png png = readPng(output);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, png.status);
    EXPECT_EQ(900, png.width);
    EXPECT_EQ(760, png.height);
    // Text, axes, the level lane's two blues and the spectrogram's scale.
    EXPECT_GT(png.colours, 100u);
}

TEST_F(Plot, DefaultSizeGrowsWithChannels) {
    const std::string output = mDir + "/tone.png";
    ASSERT_EQ(0, runTool({"plot", mInput, "-o", output}).exitCode);
    const Png png = readPng(output);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, png.status);
    EXPECT_EQ(1200, png.width);
    EXPECT_EQ(orvpcm::defaultPlotHeight(2), png.height);
    EXPECT_GT(orvpcm::defaultPlotHeight(2), orvpcm::defaultPlotHeight(1));
}

TEST_F(Plot, ForceReplacesExistingPicture) {
    const std::string output = mDir + "/tone.png";
    orvpcm_test::writeBytes(output, "old");
    const orvpcm_test::ToolRun run = runTool({"plot", mInput, "-o", output, "--force"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, readPng(output).status);
    EXPECT_EQ((std::set<std::string>{"playback_hal_tone_16000hz_16bit_2ch.pcm", "tone.png"}), [&] {
        std::set<std::string> names;
        for (const auto& entry : orvpcm_test::snapshot(mDir)) names.insert(entry.first);
        return names;
    }());
}

TEST_F(Plot, RangeAndLinearAxisAccepted) {
    const std::string output = mDir + "/part.png";
    const orvpcm_test::ToolRun run =
            runTool({"plot", mInput, "-o", output, "--start", "0.5", "--duration", "1",
                     "--frequency-axis", "linear", "--height", "600"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const Png png = readPng(output);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, png.status);
    EXPECT_EQ(600, png.height);
    EXPECT_GT(png.colours, 100u);
}

// The right channel's click, found as stats finds it, marked in red over its level lane.
TEST_F(Plot, EventsMarkedWhenAsked) {
    const std::string plain = mDir + "/plain.png";
    const std::string marked = mDir + "/marked.png";
    ASSERT_EQ(0, runTool({"plot", mInput, "-o", plain}).exitCode);
    const orvpcm_test::ToolRun run = runTool({"plot", mInput, "-o", marked, "--events"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const Png without = readPng(plain);
    const Png with = readPng(marked);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, with.status);
    EXPECT_EQ(0u, without.alarmPixels);
    EXPECT_GE(with.alarmPixels, 20u) << "a triangle 9 pixels wide and 8 high";
}

// The default layout: a 58-pixel title band, then per channel a 360-pixel band whose level lane
// is 151 pixels high, 72 pixels in from the left; a 92-pixel margin on the right holds the legend.
constexpr int kLaneTopPx = 58;
constexpr int kBandPx = 360;
constexpr int kLaneHeightPx = 151;
constexpr int kLeftPx = 72;
constexpr int kRightMarginPx = 92;

struct Pixels {
    std::vector<uint32_t> rgb;
    int width = 0;
    int height = 0;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Pixels readPixels(const std::string& path) {
    Pixels pixels;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        pixels.width = cairo_image_surface_get_width(surface);
        pixels.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < pixels.height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < pixels.width; ++x) pixels.rgb.push_back(row[x] & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

bool near(uint32_t pixel, double r, double g, double b) {
    auto close = [](uint32_t value, double wanted) {
        return std::abs(static_cast<int>(value & 0xFF) -
                        static_cast<int>(std::lround(wanted * 255))) <= 2;
    };
    return close(pixel >> 16, r) && close(pixel >> 8, g) && close(pixel, b);
}

// The lane's colours (peak light, RMS dark) and the same colours in the legend beside it.
constexpr double kPeak[] = {0.64, 0.78, 0.93};
constexpr double kRms[] = {0.09, 0.23, 0.45};

size_t countNear(const Pixels& pixels, int left, int right, int top, int bottom,
                 const double (&colour)[3]) {
    size_t count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += near(pixels.at(x, y), colour[0], colour[1], colour[2]) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(Plot, LevelLaneHasALegendOfPeakAndRms) {
    const std::string output = mDir + "/tone.png";
    ASSERT_EQ(0, runTool({"plot", mInput, "-o", output}).exitCode);
    const Pixels pixels = readPixels(output);
    ASSERT_EQ(1200, pixels.width);
    const int legendLeft = pixels.width - kRightMarginPx;
    for (int channel = 0; channel < 2; ++channel) {
        const int top = kLaneTopPx + channel * kBandPx;
        const int bottom = top + kLaneHeightPx;
        // A 10x9 swatch each, beside the lane.
        EXPECT_GE(countNear(pixels, legendLeft, pixels.width, top, bottom, kPeak), 60u) << channel;
        EXPECT_GE(countNear(pixels, legendLeft, pixels.width, top, bottom, kRms), 60u) << channel;
        // And both colours in the lane itself: a 0.6 and a 0.3 sine, peak 3 dB over RMS.
        EXPECT_GT(countNear(pixels, kLeftPx, legendLeft, top, bottom, kPeak), 3000u) << channel;
        EXPECT_GT(countNear(pixels, kLeftPx, legendLeft, top, bottom, kRms), 30000u) << channel;
    }
}

// The first row of column @p x of the lane at @p top in @p colour; -1 when none.
int barTop(const Pixels& pixels, int x, int top, const double (&colour)[3]) {
    for (int y = top; y < top + kLaneHeightPx; ++y) {
        if (near(pixels.at(x, y), colour[0], colour[1], colour[2])) return y;
    }
    return -1;
}

// A tone at -12 dBFS, then at -15 dBFS: the lane shows the 3 dB, peak and RMS alike, as at least
// 5 pixels (on a scale of 0 to -96 dBFS over the lane's height it was under 3).
TEST(PlotLevelScale, ThreeDecibelsReadApart) {
    const std::string dir = orvpcm_test::freshTestDir();
    std::vector<int16_t> samples =
            orvpcm_test::sine16(std::pow(10.0, -12 / 20.0), 1000, 16000, 16000);
    const std::vector<int16_t> quieter =
            orvpcm_test::sine16(std::pow(10.0, -15 / 20.0), 1000, 16000, 16000);
    samples.insert(samples.end(), quieter.begin(), quieter.end());
    const std::string input = dir + "/playback_hal_steps_16000hz_16bit_1ch.pcm";
    orvpcm_test::writeBytes(input, orvpcm_test::pcm16Bytes(samples));
    const std::string output = dir + "/steps.png";
    ASSERT_EQ(0, runTool({"plot", input, "-o", output}).exitCode);
    const Pixels pixels = readPixels(output);
    ASSERT_GT(pixels.width, 0);
    const int plotWidth = pixels.width - kLeftPx - kRightMarginPx;
    const int loud = kLeftPx + plotWidth / 4;
    const int quiet = kLeftPx + plotWidth * 3 / 4;
    for (const auto* colour : {&kPeak, &kRms}) {
        const int loudTop = barTop(pixels, loud, kLaneTopPx, *colour);
        const int quietTop = barTop(pixels, quiet, kLaneTopPx, *colour);
        ASSERT_GT(loudTop, kLaneTopPx);
        EXPECT_GE(quietTop - loudTop, 5) << (colour == &kPeak ? "peak" : "RMS");
    }
}

// The right channel's click is marked with its kind under the triangle: red text in the band
// below the triangle, where an unmarked picture has none.
TEST_F(Plot, EventMarkSaysItsKind) {
    const std::string plain = mDir + "/plain.png";
    const std::string marked = mDir + "/marked.png";
    ASSERT_EQ(0, runTool({"plot", mInput, "-o", plain}).exitCode);
    ASSERT_EQ(0, runTool({"plot", mInput, "-o", marked, "--events"}).exitCode);
    auto labelPixels = [](const Pixels& pixels) {
        const int top = kLaneTopPx + kBandPx + 9;  // under the right channel's triangles
        size_t count = 0;
        for (int y = top; y < top + 14; ++y) {
            for (int x = kLeftPx; x < pixels.width - kRightMarginPx; ++x) {
                count += pixels.at(x, y) == 0xD91E19 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(0u, labelPixels(readPixels(plain)));
    EXPECT_GE(labelPixels(readPixels(marked)), 10u) << "the word \"click\" in bold red";
}

TEST(PlotTitle, NamesTheParsedDescriptor) {
    const orvpcm::Descriptor stream = orvpcm::parseDumpName("apcall_thread_dl_16000hz_24bit_1ch");
    EXPECT_EQ("apcall \u00b7 thread \u00b7 \"dl\" \u00b7 16000 Hz \u00b7 24-bit \u00b7 1 ch",
              orvpcm::describeStream(stream));
}

}  // namespace
