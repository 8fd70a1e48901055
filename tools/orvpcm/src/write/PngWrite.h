// Writing a cairo picture as PNG through an OutputFile, tuned for speed.
#ifndef ORV_ORVPCM_PNGWRITE_H
#define ORV_ORVPCM_PNGWRITE_H

#include <cairo.h>

#include "write/OutputFile.h"

namespace orvpcm {

/**
 * Writes the RGB24 image @p surface to @p output as an 8-bit RGB PNG. cairo's own writer
 * compresses at zlib's default level and tries every row filter, which took longer than drawing
 * the whole plot; a spectrogram is mostly noise that compresses little better that way. Here:
 * zlib level 1 and the "up" filter. Throws ToolError on failure. Does file I/O.
 */
void writePng(cairo_surface_t* surface, OutputFile& output);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PNGWRITE_H
