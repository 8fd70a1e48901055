// Text and bytes made safe to put into an HTML page: escaped text, base64 data and URL paths.
#ifndef ORV_ORVPCM_HTMLTEXT_H
#define ORV_ORVPCM_HTMLTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvpcm {

/**
 * @p text escaped for HTML text and quoted attribute values: "&", "<", ">", '"' and "'" as
 * character references. The text must already be valid UTF-8 without controls (as printable()
 * and logLineText() give it). Pure.
 */
std::string htmlEscaped(std::string_view text);

/**
 * A file name or any text from the file system, for the page: escaped for the terminal first
 * (printable(): invalid UTF-8, controls and bidirectional overrides spelled out), then for HTML,
 * so that the page shows the same name as the tool's other output. Pure.
 */
std::string htmlName(std::string_view text);

/**
 * A line of an audio log as written, for the page: valid UTF-8 and tabs kept, each other control
 * byte, each bidirectional override or isolate and each byte that is not well-formed UTF-8
 * spelled out as "\xNN" (or "\uNNNN"), then escaped for HTML. Pure.
 */
std::string logLineText(std::string_view line);

/** @p path percent-encoded for a relative URL: every byte but unreserved ones as "%XX". Pure. */
std::string urlPathEscaped(std::string_view path);

/**
 * Base64 (RFC 4648, with padding) of a stream of bytes given in pieces of any size, for data:
 * URLs: feed() returns the text of the complete groups so far, finish() the rest. Holds at most two
 * bytes between calls. No I/O.
 */
class Base64Encoder {
  public:
    /** Appends the encoding of as many of the bytes seen so far as make whole groups to @p out. */
    void feed(const void* data, size_t size, std::string& out);
    /** Appends the last, padded group (if any) to @p out; the encoder is then empty. */
    void finish(std::string& out);

  private:
    uint8_t mHeld[2] = {0, 0};
    size_t mHeldCount = 0;
};

/** Base64 of @p bytes at once. Pure. */
std::string base64(std::string_view bytes);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_HTMLTEXT_H
