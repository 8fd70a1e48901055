// The kinds of glitch by name.

#include "detect/Event.h"

namespace orvpcm {

// Turns glitch kinds into names and back, the reverse lookup comparing against the same names.
const char* eventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Click:
            return "click";
        case EventKind::Dropout:
            return "dropout";
        case EventKind::Skip:
            return "skip";
        case EventKind::Repeat:
            return "repeat";
    }
    // Reached only by a value outside the enum.
    return "?";
}

// The match is exact, and "any" gives nullopt, so callers test for it themselves.
std::optional<EventKind> parseEventKind(std::string_view name) {
    for (EventKind kind : kEventKinds) {
        if (name == eventKindName(kind)) return kind;
    }
    return std::nullopt;
}

}  // namespace orvpcm
