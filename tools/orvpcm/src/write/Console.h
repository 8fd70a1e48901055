// Messages to the user on the standard error stream.
#ifndef ORV_ORVPCM_CONSOLE_H
#define ORV_ORVPCM_CONSOLE_H

#include <cstdio>
#include <string>

#include "base/PrintableText.h"

namespace orvpcm {

// Messages carry file names, so they are printed escaped (see printable()), like every name the
// tool prints.

/** Prints "orvpcm: MESSAGE" on stderr. */
inline void printError(const std::string& message) {
    fprintf(stderr, "orvpcm: %s\n", printable(message).c_str());
}

/** Prints "orvpcm: warning: MESSAGE" on stderr; nothing for an empty message. */
inline void printWarning(const std::string& message) {
    if (!message.empty()) fprintf(stderr, "orvpcm: warning: %s\n", printable(message).c_str());
}

}  // namespace orvpcm

#endif  // ORV_ORVPCM_CONSOLE_H
