// Base names without slashes.

#include "dump_io/SafeName.h"

#include <string.h>

namespace android {
namespace dump {

SafeName::SafeName(const String8& name) : mName(name) {
    if (strchr(name.string(), '/') == nullptr) return;
    mCopy.emplace();
    appendWithoutSlashes(*mCopy, name.string());
}

void appendWithoutSlashes(String8& out, const char* text) {
    for (const char* slash; (slash = strchr(text, '/')) != nullptr; text = slash + 1) {
        out.append(text, static_cast<size_t>(slash - text));
        out.append("_", 1);
    }
    out.append(text);
}

}  // namespace dump
}  // namespace android
