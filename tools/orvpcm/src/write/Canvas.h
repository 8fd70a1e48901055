// A picture drawn with cairo: its surface and context owned together, its PNG, and the drawing
// steps every picture of the tool takes (text, lines, tick steps).
#ifndef ORV_ORVPCM_CANVAS_H
#define ORV_ORVPCM_CANVAS_H

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

namespace orvpcm {

/** Releases a cairo object: the one way the tool owns them (see CairoPtr). */
struct CairoDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_t* context) const { cairo_destroy(context); }
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};

/** An owned cairo surface, context or pattern. */
template <typename T>
using CairoPtr = std::unique_ptr<T, CairoDeleter>;

/** The bands of a picture around its plot area, in pixels. */
struct Margins {
    int topPx;    /**< above: a title, or a little room */
    int bottomPx; /**< below: the time axis and its labels */
    int leftPx;   /**< beside the plot: names and level axes */
    int rightPx;
};

/**
 * A white RGB24 picture of @p widthPx x @p heightPx and the context that draws on it, freed
 * together. Allocates; not thread-safe (each picture is drawn on one thread).
 */
class Canvas {
  public:
    Canvas(int widthPx, int heightPx);

    /** The context to draw with; owned by this object. */
    cairo_t* context() const { return mContext.get(); }

    /**
     * Writes the picture as a PNG (writePng(): zlib level 1) to a new file at @p path through
     * OutputFile, so the file appears only when complete. Throws ToolError on failure; does file
     * I/O.
     */
    void writePngFile(const std::string& path, bool force) const;

    /** The picture as PNG bytes, from cairo's own encoder; empty when encoding failed. */
    std::optional<std::string> pngBytes() const;

  private:
    CairoPtr<cairo_surface_t> mSurface;
    CairoPtr<cairo_t> mContext;
};

/** Where a text stands against the x it is drawn at. */
enum class Align { Left, Centre, Right };

/** Draws @p text in the tool's sans-serif font, @p sizePx high, its baseline at @p y, starting at,
 * centred on or ending at @p x, in the context's current colour. */
void drawText(cairo_t* cr, const std::string& text, double x, double y, Align align, double sizePx,
              bool bold = false);

/** How far @p text advances in the tool's font at @p sizePx (selecting that font). */
double textWidth(cairo_t* cr, const std::string& text, double sizePx, bool bold = false);

/** Strokes one line from (@p x0, @p y0) to (@p x1, @p y1) in the current colour and width. */
void drawLine(cairo_t* cr, double x0, double y0, double x1, double y1);

/** A tick step of 1, 2 or 5 times a power of ten that gives about @p targetTicks ticks over
 * @p range. */
double niceStep(double range, int targetTicks);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_CANVAS_H
