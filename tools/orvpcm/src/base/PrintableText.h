// Text from the file system made safe to print on a terminal.
#ifndef ORV_ORVPCM_PRINTABLETEXT_H
#define ORV_ORVPCM_PRINTABLETEXT_H

#include <string>
#include <string_view>

namespace orvpcm {

/**
 * @p text with everything a terminal would act on, or a reader could not see, spelled out: the
 * backslash as "\\", tab, newline and carriage return as "\t", "\n", "\r", other C0 controls and
 * DEL as "\xNN", C1 controls and the bidirectional overrides and isolates (U+202A..U+202E,
 * U+2066..U+2069) as "\uNNNN", and each byte that is not part of well-formed UTF-8 as "\xNN".
 * Printable UTF-8 passes unchanged, so ordinary names print as they are. Pure; never fails.
 */
std::string printable(std::string_view text);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PRINTABLETEXT_H
