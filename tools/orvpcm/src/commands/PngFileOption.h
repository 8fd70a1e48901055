// The check of options that name a PNG file to write.
#ifndef ORV_ORVPCM_PNGFILEOPTION_H
#define ORV_ORVPCM_PNGFILEOPTION_H

#include <string>

#include <CLI/CLI.hpp>

namespace orvpcm {

/** True when @p path ends in ".png", in any case: the only kind of picture orvpcm writes. */
inline bool isPngFileName(const std::string& path) {
    constexpr size_t kSuffixLength = 4;
    if (path.size() <= kSuffixLength || path[path.size() - kSuffixLength - 1] == '/') return false;
    std::string suffix = path.substr(path.size() - kSuffixLength);
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix == ".png";
}

/** Refuses, as a usage error, a picture name that does not end in ".png" (a "-o x.jpg" would
 * otherwise get a PNG under a name that says JPEG). */
inline CLI::Validator pngFileName() {
    return CLI::Validator(
            [](const std::string& path) {
                return isPngFileName(path)
                               ? std::string()
                               : path + ": orvpcm draws PNG pictures only; give a name ending "
                                        "in .png";
            },
            "PNG");
}

}  // namespace orvpcm

#endif  // ORV_ORVPCM_PNGFILEOPTION_H
