// Base names without slashes.

#include "dump_io/SafeName.h"

#include <string.h>

namespace android {
namespace dump {

// Points the view at the caller's own text when it holds no slash, else at a copy kept in this
// object, so the caller's buffer and this object must both outlive any view handed out.
SafeName::SafeName(NameView name) : mView(name) {
    if (memchr(name.text, '/', name.length) == nullptr) return;
    if (name.length <= kInlineBytes) {
        memcpy(mInline, name.text, name.length);
        for (size_t i = 0; i < name.length; ++i) {
            if (mInline[i] == '/') mInline[i] = '_';
        }
        mView = NameView(mInline, name.length);
        return;
    }
    const char* text = name.text;
    const char* const end = name.text + name.length;
    // Each round appends the run before a slash, then "_"; a run may be empty, so "a//b" becomes
    // "a__b" once the tail is added.
    for (const char* slash;
         (slash = static_cast<const char*>(memchr(text, '/', static_cast<size_t>(end - text)))) !=
         nullptr;
         text = slash + 1) {
        mLong.append(text, static_cast<size_t>(slash - text));
        mLong.append("_", 1);
    }
    mLong.append(text, static_cast<size_t>(end - text));
    mView = NameView(mLong);
}

}  // namespace dump
}  // namespace android
