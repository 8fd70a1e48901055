// Output files that appear whole or not at all, and never replace a file unasked.
#ifndef ORV_ORVPCM_OUTPUTFILE_H
#define ORV_ORVPCM_OUTPUTFILE_H

#include <string>

namespace orvpcm {

/** Throws ToolError when @p path exists and @p force is false, or its directory is missing. */
void checkOutputPath(const std::string& path, bool force);

/** A path beside @p finalPath to write the output to before publishOutput(). */
std::string temporaryPathFor(const std::string& finalPath);

/**
 * Moves the finished @p temporaryPath to @p finalPath: replacing an existing file only when
 * @p force, else failing if one appeared meanwhile. The temporary file is gone afterwards either
 * way. Throws ToolError on failure.
 */
void publishOutput(const std::string& temporaryPath, const std::string& finalPath, bool force);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_OUTPUTFILE_H
