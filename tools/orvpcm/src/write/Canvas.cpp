// Owning a cairo picture, writing it out, and the drawing steps the pictures share.

#include "write/Canvas.h"

#include <algorithm>
#include <cmath>

#include "write/OutputFile.h"
#include "write/PngWrite.h"

namespace orvpcm {

namespace {

// Holds a cairo image in memory, hands it out as a PNG file or as bytes, and offers text, line and
// axis-step helpers to code that draws on it. The helpers work on the context's current state, so
// colour, line width and dashes must be set before calling them.
constexpr const char* kFont = "sans-serif";

void selectFont(cairo_t* cr, double sizePx, bool bold) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, sizePx);
}

// cairo hands over the PNG in pieces; closure is the string that pngBytes() passes in.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Canvas::Canvas(int widthPx, int heightPx)
    : mSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx, heightPx)),
      mContext(cairo_create(mSurface.get())) {
    // A new RGB24 surface is black, so the ground is painted white before anything is drawn.
    cairo_set_source_rgb(context(), 1, 1, 1);
    cairo_paint(context());
}

void Canvas::writePngFile(const std::string& path, bool force) const {
    OutputFile output(path, force);
    writePng(mSurface.get(), output);
    // Comes last, so a writePng() that throws never reaches it.
    output.commit();
}

std::optional<std::string> Canvas::pngBytes() const {
    cairo_surface_flush(mSurface.get());
    std::string png;
    if (cairo_surface_write_to_png_stream(mSurface.get(), appendBytes, &png) !=
        CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    return png;
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, Align align, double sizePx,
              bool bold) {
    selectFont(cr, sizePx, bold);
    double left = x;
    if (align != Align::Left) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // Text 40 px wide at x = 100 starts at 80 when centred, otherwise at 60.
        left = align == Align::Centre ? x - extents.x_advance / 2 : x - extents.x_advance;
    }
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, text.c_str());
}

// Leaves its font selected in the context.
double textWidth(cairo_t* cr, const std::string& text, double sizePx, bool bold) {
    selectFont(cr, sizePx, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void drawLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Rounds up to 1, 2, 5 or 10 times a power of ten: range 7 with 5 ticks gives 1.4, hence 2. The
// range must be above 0 for the logarithm.
double niceStep(double range, int targetTicks) {
    const double raw = range / std::max(1, targetTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double multiple : {1.0, 2.0, 5.0, 10.0}) {
        if (multiple * magnitude >= raw) return multiple * magnitude;
    }
    return 10.0 * magnitude;
}

}  // namespace orvpcm
