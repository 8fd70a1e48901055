// The pieces of JSON text orvpcm prints.
#ifndef ORV_ORVPCM_JSON_H
#define ORV_ORVPCM_JSON_H

#include <optional>
#include <string>

namespace orvpcm {

/** @p text as a JSON string, quoted: control characters, quotes and backslashes escaped, bytes
 * that are not UTF-8 replaced by U+FFFD (file names may hold any bytes). */
std::string jsonQuoted(const std::string& text);

/** @p value as a JSON number with up to @p decimals decimals; null when it is not finite. */
std::string jsonNumber(double value, int decimals = 6);

/** @p value as a JSON number, or null when unset. */
std::string jsonNumber(std::optional<double> value, int decimals = 6);

}  // namespace orvpcm

#endif  // ORV_ORVPCM_JSON_H
