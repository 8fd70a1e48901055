// The pieces of JSON text orvpcm prints.
#ifndef ORV_ORVPCM_JSON_H
#define ORV_ORVPCM_JSON_H

#include <optional>
#include <string>

namespace orvpcm {

/** @p text as a JSON string, quoted: control characters, quotes and backslashes escaped, bytes
 * that are not UTF-8 replaced by U+FFFD (file names may hold any bytes). */
std::string jsonQuoted(const std::string& text);

/**
 * A file name (or a part of one) as a JSON string that gives its bytes back: each byte that is
 * not part of well-formed UTF-8 as the four characters "\xNN" and each backslash doubled, as
 * printable() spells them, then quoted as jsonQuoted() does. Undo the two escapes to restore the
 * name; names of UTF-8 without a backslash come out unchanged.
 */
std::string jsonName(const std::string& name);

/** @p value as a JSON number with up to @p decimals decimals; null when it is not finite. */
std::string jsonNumber(double value, int decimals = 6);

/** @p value as a JSON number, or null when unset. */
std::string jsonNumber(std::optional<double> value, int decimals = 6);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_JSON_H
