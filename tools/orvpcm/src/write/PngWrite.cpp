// PNG encoding with libpng, writing through the output's descriptor.

#include "write/PngWrite.h"

#include <png.h>

#include <string>

#include "read/DumpFile.h"

namespace orvpcm {

namespace {

// libpng reports errors through longjmp; the callbacks record the failure first, and no C++
// object with a destructor lives between setjmp() and a jump.
struct WriteState {
    OutputFile* output;
    std::string error;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    try {
        state->output->write(data, length);
        return;
    } catch (const ToolError& error) {
        state->error = error.what();
    }
    // Outside the handler: the jump must not skip the exception's destruction.
    png_error(png, "write failed");
}

void flushNothing(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    if (state->error.empty()) state->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

void writePng(cairo_surface_t* surface, OutputFile& output) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);

    WriteState state{&output, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw ToolError(output.path() + ": out of memory for the PNG encoder");
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &state, writeBytes, flushNothing);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // RGB24 is one native-endian 32-bit word per pixel: B, G, R, unused in memory here.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int row = 0; row < height; ++row) {
            png_write_row(png, data + static_cast<size_t>(row) * static_cast<size_t>(stride));
        }
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    if (!state.error.empty()) throw ToolError(output.path() + ": " + state.error);
}

}  // namespace orvpcm
