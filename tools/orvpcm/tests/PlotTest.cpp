// The plot: a PNG of the asked size that shows something.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "PcmPlot.h"
#include "ToolTestSupport.h"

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

TEST(PlotTitle, NamesTheParsedDescriptor) {
    const orvpcm::Descriptor stream = orvpcm::parseDumpName("apcall_thread_dl_16000hz_24bit_1ch");
    EXPECT_EQ("apcall \u00b7 thread \u00b7 \"dl\" \u00b7 16000 Hz \u00b7 24-bit \u00b7 1 ch",
              orvpcm::describeStream(stream));
}

}  // namespace
