// Base names of dump files, built from a stream's descriptor.

#include <OrvCoreUtils.h>

#include <string.h>

#include "pcm_dump/PcmFileName.h"

namespace android {

namespace {

// A fixed text of a name, padded so that it is copied by one fixed-size move.
struct NamePart {
    static constexpr size_t kBytes = 16;
    char text[kBytes];
    size_t length;
};

template <size_t N>
constexpr NamePart namePart(const char (&text)[N]) {
    static_assert(N <= NamePart::kBytes, "a name part fits its padded storage");
    NamePart part{};
    for (size_t i = 0; i + 1 < N; ++i) part.text[i] = text[i];
    part.length = N - 1;
    return part;
}

constexpr int32_t kUseCount = 4;
constexpr NamePart kUseParts[kUseCount] = {namePart("debug"), namePart("playback"),
                                           namePart("apcall"), namePart("record")};
constexpr NamePart kPointParts[PCM_DUMP_POINT_COUNT] = {namePart("proxy"),     namePart("track"),
                                                        namePart("resampler"), namePart("effects"),
                                                        namePart("thread"),    namePart("hal")};

constexpr char kTwoDigits[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

// Gathers the parts of a name in a buffer on the stack. Given a String8, it hands them to it in
// one append (more only for names longer than the buffer); given none, the name is the buffer's,
// and a name too long for it is marked as overflowing. Names are built on audio threads for
// every buffer dumped, so each part is copied without a call where its size allows.
class NameBuilder {
  public:
    explicit NameBuilder(String8* name) : mName(name) {}
    NameBuilder(const NameBuilder&) = delete;
    NameBuilder& operator=(const NameBuilder&) = delete;

    void append(const char* text, size_t length) {
        if (mOverflow) return;
        if (length > kBytes - mLength) {
            flush();
            if (length > kBytes - mLength) {
                spill(text, length);
                return;
            }
        }
        memcpy(mText + mLength, text, length);
        mLength += length;
    }

    void append(const NamePart& part) {
        if (!makeRoom(NamePart::kBytes)) return;
        memcpy(mText + mLength, part.text, NamePart::kBytes);
        mLength += part.length;
    }

    // The label, with every "/" as "_" so that no name reaches outside its directory.
    void appendLabel(const char* label) {
        for (;;) {
            const char* slash = strchrnul(label, '/');
            append(label, static_cast<size_t>(slash - label));
            if (*slash == '\0') return;
            append("_", 1);
            label = slash + 1;
        }
    }

    // "_<value><unit>" for a value of 1 or more, in decimal, without printf.
    void appendNumberPart(uint32_t value, const char* unit, size_t unitLength) {
        size_t digitCount = 1;
        for (uint32_t rest = value; rest >= 10; rest /= 10) ++digitCount;
        if (!makeRoom(1 + digitCount)) return;
        mText[mLength] = '_';
        char* digits = mText + mLength + 1 + digitCount;
        for (; value >= 100; value /= 100) {
            digits -= 2;
            memcpy(digits, kTwoDigits + 2 * (value % 100), 2);
        }
        if (value >= 10) {
            memcpy(digits - 2, kTwoDigits + 2 * value, 2);
        } else {
            digits[-1] = static_cast<char>('0' + value);
        }
        mLength += 1 + digitCount;
        append(unit, unitLength);
    }

    void appendFormatPart(int32_t format) {
        switch (format) {
            case PCM_DUMP_FORMAT_PCM_16_BIT:
                append("_16bit", 6);
                return;
            case PCM_DUMP_FORMAT_PCM_8_BIT:
                append("_8bit", 5);
                return;
            case PCM_DUMP_FORMAT_PCM_32_BIT:
                append("_32bit", 6);
                return;
            case PCM_DUMP_FORMAT_PCM_8_24_BIT:
            case PCM_DUMP_FORMAT_PCM_24_BIT_PACKED:
                append("_24bit", 6);
                return;
            case PCM_DUMP_FORMAT_PCM_FLOAT:
                append("_float", 6);
                return;
            case PCM_DUMP_FORMAT_DSD:
                append("_dsd", 4);
                return;
            default:
                append("_format", 7);
                appendNumberPart(static_cast<uint32_t>(format), "", 0);
                return;
        }
    }

    // Hands what is gathered to the String8, if any; the builder is then empty again.
    void flush() {
        if (mLength == 0 || mName == nullptr) return;
        mName->append(mText, mLength);
        mLength = 0;
    }

    // The name built, without a String8: false when it did not fit the buffer.
    bool take(PcmFileNameText& out) const {
        if (mOverflow) return false;
        memcpy(out.text, mText, mLength);
        out.length = mLength;
        return true;
    }

  private:
    static constexpr size_t kBytes = PcmFileNameText::kBytes;

    // True when @p bytes fit after what is gathered (handed to the String8 first if need be);
    // without a String8, a name that does not fit overflows and takes no more parts.
    bool makeRoom(size_t bytes) {
        if (mOverflow) return false;
        if (bytes > kBytes - mLength) flush();
        if (bytes <= kBytes - mLength) return true;
        mOverflow = true;
        return false;
    }
    // A text longer than the buffer goes to the String8 by itself.
    void spill(const char* text, size_t length) {
        if (mName != nullptr) {
            mName->append(text, length);
        } else {
            mOverflow = true;
        }
    }

    String8* mName;
    char mText[kBytes];
    size_t mLength = 0;
    bool mOverflow = false;
};

}  // namespace

const char* const OrvPcmDump::kUseDescTable[4] = {kUseParts[0].text, kUseParts[1].text,
                                                  kUseParts[2].text, kUseParts[3].text};
const char* const OrvPcmDump::kPointDescTable[PCM_DUMP_POINT_COUNT] = {
        kPointParts[0].text, kPointParts[1].text, kPointParts[2].text,
        kPointParts[3].text, kPointParts[4].text, kPointParts[5].text};

namespace {

// False for a descriptor whose use or point lies outside the tables: such a stream gets no name
// and so is never written.
bool hasName(const PcmDumpConfig& config) {
    return config.point < 0 ||
           (config.use >= 0 && config.use < kUseCount && config.point < PCM_DUMP_POINT_COUNT);
}

void buildName(const PcmDumpConfig& config, NameBuilder& builder) {
    if (config.point >= 0) {
        builder.append(kUseParts[config.use]);
        builder.append("_", 1);
        builder.append(kPointParts[config.point]);
    }
    if (config.label != nullptr) {
        builder.append("_", 1);
        builder.appendLabel(config.label);
    }
    if (config.sampleRate > 0) {
        builder.appendNumberPart(static_cast<uint32_t>(config.sampleRate), "hz", 2);
    }
    if (config.format > 0) builder.appendFormatPart(config.format);
    if (config.channelCount > 0) {
        builder.appendNumberPart(static_cast<uint32_t>(config.channelCount), "ch", 2);
    }
}

}  // namespace

String8 OrvPcmDump::getPcmFileName(const PcmDumpConfig& config) {
    String8 name;
    if (!hasName(config)) return name;
    NameBuilder builder(&name);
    buildName(config, builder);
    builder.flush();
    return name;
}

bool buildPcmFileName(const PcmDumpConfig& config, PcmFileNameText& out) {
    out.length = 0;
    if (!hasName(config)) return true;
    NameBuilder builder(nullptr);
    buildName(config, builder);
    return builder.take(out);
}

}  // namespace android
