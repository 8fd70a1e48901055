// libFuzzer target: decodes its input into a sequence of entry-point calls (writes of every
// kind, stops, commands, record and AP-call dumps, the audio log, the switches, and removals of
// dump directories under the library's feet) against a fresh dump root, then checks what must
// always hold: nothing is created outside the dump tree, every file there has its mode, no dump
// file is open twice, and once everything is ended and closed no dump file stays open.
//
// Each input starts from a new <root>/data; the process-wide dumpers live on, so every input
// ends by closing what it opened.

#include <OrvCoreUtils.h>

#include <errno.h>
#include <log/log.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FsProbe.h"

static_assert(sizeof(ORV_FS_ROOT) > 1, "the fuzz target needs a build with ORV_FS_ROOT set");

namespace {

const std::string kRoot = ORV_FS_ROOT;
const std::string kData = kRoot + "/data";
const std::string kDumpDir = PCM_DUMP_BASE_DIR;
const std::string kAudioLogDir = ORV_AUDIO_LOG_DIR;

[[noreturn]] void violated(const char* what, const std::string& detail) {
    fprintf(stderr, "orv_fuzz: invariant broken: %s: %s\n", what, detail.c_str());
    abort();
}

void makeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) violated("cannot make", path);
    chmod(path.c_str(), 0777);
}

void resetData(bool withDumpDir) {
    orv_probe::removeTreeQuietly(kData);
    makeDir(kData);
    makeDir(kData + "/vendor");
    makeDir(kData + "/vendor/log");
    makeDir(kAudioLogDir);
    if (withDumpDir) makeDir(kDumpDir);
}

// Reads the input front to back; past its end every read gives zeros.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool done() const { return mPos >= mSize; }
    uint8_t u8() { return mPos < mSize ? mData[mPos++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    int32_t i32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(u8()) << (8 * i);
        return static_cast<int32_t>(value);
    }
    // Up to @p count bytes of the input itself.
    std::string take(size_t count) {
        const size_t available = mPos < mSize ? mSize - mPos : 0;
        const size_t n = count < available ? count : available;
        std::string bytes(reinterpret_cast<const char*>(mData + mPos), n);
        mPos += n;
        return bytes;
    }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

template <typename T, size_t N>
T pick(Input& in, const T (&table)[N]) {
    return table[in.u8() % N];
}

PcmDumpUse decodeUse(Input& in) {
    const uint8_t b = in.u8();
    return static_cast<PcmDumpUse>(b < 240 ? b % 4 : in.i32());
}

PcmDumpPoint decodePoint(Input& in) {
    static const int32_t kOdd[] = {-1, 6, -7, INT32_MIN, INT32_MAX, 100, -2, 7};
    const uint8_t b = in.u8();
    return static_cast<PcmDumpPoint>(b < 224 ? b % 6 : kOdd[b % 8]);
}

int32_t decodeFlags(Input& in) {
    const uint8_t b = in.u8();
    return b < 250 ? (b & 0x1f) : in.i32();
}

int32_t decodeFormat(Input& in) {
    static const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, PCM_DUMP_FORMAT_DSD, 7, -1, 4, 4};
    const uint8_t b = in.u8();
    return b < 250 ? kFormats[b % 12] : in.i32();
}

int32_t decodeRate(Input& in) {
    static const int32_t kRates[] = {0, 8000, 16000, 48000, -1};
    const uint8_t b = in.u8();
    return b < 250 ? kRates[b % 5] : in.i32();
}

int32_t decodeChannels(Input& in) {
    static const int32_t kChannels[] = {0, 1, 2, 8, -1};
    const uint8_t b = in.u8();
    return b < 250 ? kChannels[b % 5] : in.i32();
}

// Texts: null, words that mean something to the library's names and patterns, raw bytes, and
// texts too long for a file name or a path.
struct Text {
    bool null = false;
    std::string text;
    const char* get() const { return null ? nullptr : text.c_str(); }
};

Text decodeText(Input& in, bool mayBeNull) {
    static const char* const kWords[] = {"",
                                         "a",
                                         "a/b",
                                         "../x",
                                         "..",
                                         ".",
                                         "/",
                                         "x.pcm",
                                         "y.log",
                                         "z.logs",
                                         "timestamp_1.log",
                                         "rec_1",
                                         "apcall_1",
                                         "mix",
                                         "../../..",
                                         "proxy",
                                         "hal",
                                         "track",
                                         "%s%n%p",
                                         "\n",
                                         "rec_main",
                                         "A",
                                         "a_b",
                                         "..pcm",
                                         ".log",
                                         "*",
                                         "x/..",
                                         "voice"};
    const uint8_t b = in.u8();
    Text text;
    switch (b >> 5) {
        case 0:
            text.null = mayBeNull;
            break;
        case 1:
        case 2:
        case 3:
            text.text = kWords[(b & 31) % (sizeof(kWords) / sizeof(kWords[0]))];
            break;
        case 4:
        case 5:
            text.text = in.take(b & 31);
            break;
        case 6:
            text.text.assign(200 + in.u8() * 16u, static_cast<char>('a' + (b & 15)));
            break;
        default:
            text.text = std::string(kWords[(b & 31) % (sizeof(kWords) / sizeof(kWords[0]))]) +
                        in.take(in.u8() % 16);
            break;
    }
    for (char& c : text.text) {
        if (c == '\0') c = '0';  // C texts end at the first NUL
    }
    return text;
}

struct Buffer {
    bool null = false;
    std::string bytes;
    const void* data() const { return null ? nullptr : bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
};

Buffer decodeBuffer(Input& in) {
    const uint8_t b = in.u8();
    Buffer buffer;
    if (b == 0) {
        buffer.null = true;
        buffer.bytes.resize(in.u8());  // a null buffer with a byte count
        return buffer;
    }
    const size_t length = b < 128 ? b : in.u16() % 8193;
    buffer.bytes = in.take(length);
    for (size_t i = buffer.bytes.size(); i < length; ++i) {
        buffer.bytes.push_back(static_cast<char>(i * 7));
    }
    return buffer;
}

// A stream as the write and stop entry points name it, decoded field after field in this order.
struct StreamArgs {
    PcmDumpUse use;
    PcmDumpPoint point;
    int32_t flags;
    int32_t format;
    int32_t rate;
    int32_t channels;
    Text label;
};

StreamArgs decodeStreamArgs(Input& in) {
    StreamArgs args;
    args.use = decodeUse(in);
    args.point = decodePoint(in);
    args.flags = decodeFlags(in);
    args.format = decodeFormat(in);
    args.rate = decodeRate(in);
    args.channels = decodeChannels(in);
    args.label = decodeText(in, true);
    return args;
}

int32_t decodeCommand(Input& in) {
    const uint8_t b = in.u8();
    return b < 225 ? b % 25 : in.i32();
}

int32_t decodeDumpNumber(Input& in, bool record) {
    static const int32_t kRecordNumbers[] = {0, 1, 2, 3, 4, 1999, -1, 0};
    static const int32_t kAPCallNumbers[] = {0, 1, 2, 3, 4, 5, -1, 0};
    const uint8_t b = in.u8();
    if (b >= 240) return in.i32();
    return record ? kRecordNumbers[b % 8] : kAPCallNumbers[b % 8];
}

// The (use, point) of every stream written at a point that no command closes; the end of the
// input closes them by use and point.
using UsePoint = std::pair<int32_t, int32_t>;

void noteStream(std::set<UsePoint>& odd, PcmDumpUse use, PcmDumpPoint point) {
    if (point < 0 || point >= PCM_DUMP_POINT_COUNT) odd.insert({use, point});
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// A null format is allowed for the variadic write and stop, and means the empty label.
const char* formatFor(const Text& label) {
    return label.null ? nullptr : "%s";
}

void runOne(Input& in, std::set<UsePoint>& odd) {
    switch (in.u8() % 20) {
        case 0:
        case 17:
        case 18: {
            const Buffer buffer = decodeBuffer(in);
            const StreamArgs s = decodeStreamArgs(in);
            orv_pcm_writec(buffer.data(), buffer.size(), s.use, s.point, s.flags, s.format, s.rate,
                           s.channels, s.label.get());
            noteStream(odd, s.use, s.point);
            break;
        }
        case 1: {
            const Buffer buffer = decodeBuffer(in);
            const StreamArgs s = decodeStreamArgs(in);
            orv_pcm_write(buffer.data(), buffer.size(), s.use, s.point, s.flags, s.format, s.rate,
                          s.channels, formatFor(s.label), s.label.get());
            noteStream(odd, s.use, s.point);
            break;
        }
        case 2: {
            const Text label = decodeText(in, true);
            const Buffer buffer = decodeBuffer(in);
            const PcmDumpPoint point = decodePoint(in);
            orv_pcm_dump(label.get(), buffer.data(), buffer.size(), point);
            noteStream(odd, PCM_DUMP_USE_DEBUG, point);
            break;
        }
        case 3: {
            const Text name = decodeText(in, true);
            const Buffer buffer = decodeBuffer(in);
            const PcmDumpPoint point = decodePoint(in);
            orv_rec_pcm_dump(name.get(), buffer.data(), buffer.size(), point);
            noteStream(odd, PCM_DUMP_USE_RECORD, point);
            break;
        }
        case 4: {
            const StreamArgs s = decodeStreamArgs(in);
            orv_pcm_stop(s.use, s.point, s.flags, s.format, s.rate, s.channels, formatFor(s.label),
                         s.label.get());
            break;
        }
        case 5: {
            const StreamArgs s = decodeStreamArgs(in);
            orv_pcm_stopc(s.use, s.point, s.flags, s.format, s.rate, s.channels, s.label.get());
            break;
        }
        case 6: {
            const Text label = decodeText(in, true);
            orv_pcm_dump_stop(label.get(), decodePoint(in));
            break;
        }
        case 7:
        case 19:
            orv_pcm_set_dumpstate(decodeCommand(in));
            break;
        case 8:
            orv_pcm_get_dumpstate(decodeText(in, true).get());
            break;
        case 9: {
            const int32_t number = decodeDumpNumber(in, true);
            orv_rec_pcm_set_dumpstate(number, decodePoint(in));
            break;
        }
        case 10: {
            const int32_t number = decodeDumpNumber(in, false);
            orv_ap_call_pcm_set_dumpstate(number, decodePoint(in));
            break;
        }
        case 11: {
            const Text tag = decodeText(in, true);
            const Text text = decodeText(in, false);
            orv_audio_log(tag.get(), "%s", text.get());
            break;
        }
        case 12:
            orv_audio_dumpstate_init();
            break;
        case 13:
            orv_set_google_resampler_enabled((in.u8() & 1) != 0);
            orv_is_google_resampler_enabled();
            break;
        case 14:
            orv_alogv_dumpstate_enabled(in.u8() % 6);
            break;
        case 15: {  // the file system changes under the library
            const uint8_t b = in.u8();
            const int number = b % 6;
            switch ((b >> 4) % 4) {
                case 0:
                    orv_probe::removeTreeQuietly(kDumpDir);
                    break;
                case 1:
                    orv_probe::removeTreeQuietly(kDumpDir + "/rec_" + std::to_string(number));
                    break;
                case 2:
                    orv_probe::removeTreeQuietly(kDumpDir + "/apcall_" + std::to_string(number));
                    break;
                default:
                    makeDir(kDumpDir);
                    break;
            }
            break;
        }
        case 16:
            orv_call_stack(decodeText(in, true).get());
            break;
    }
}
#pragma GCC diagnostic pop

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string baseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Nothing outside the dump tree and the audio log directory; modes as the library sets them.
void checkDisk() {
    for (const orv_probe::TreeEntry& entry : orv_probe::walkTree(kRoot)) {
        const std::string& path = entry.path;
        if (path == kData || path == kData + "/vendor" || path == kData + "/vendor/log" ||
            path == kAudioLogDir || path == kDumpDir) {
            continue;
        }
        const std::string name = baseName(path);
        if (orv_probe::isWithin(path, kAudioLogDir)) {
            if (entry.type != S_IFREG || name.rfind("audio_log_", 0) != 0 ||
                !endsWith(name, ".logs") || entry.perms != 0666) {
                violated("unexpected in the audio log directory", path);
            }
            continue;
        }
        if (!orv_probe::isWithin(path, kDumpDir)) violated("outside the dump tree", path);
        if (entry.type == S_IFDIR) {
            if (entry.perms != 0777) violated("directory mode", path);
        } else if (entry.type != S_IFREG) {
            violated("not a regular file", path);
        } else if (name.rfind("timestamp_", 0) == 0 && endsWith(name, ".log") &&
                   path.rfind('/') > kDumpDir.size()) {  // a marker, in a numbered directory
            if (entry.perms != 0775) violated("marker mode", path);
        } else if (!endsWith(name, ".pcm")) {
            violated("not a dump file", path);
        } else if (entry.perms != 0666) {
            violated("dump file mode", path);
        }
    }
}

// Every open file under the root: inside the dump tree or the audio log's directory, and no
// two descriptors on one path (names are unique within each table and the tables write into
// different directories).
void checkOpenFiles() {
    std::set<std::string> seen;
    for (const orv_probe::OpenFile& open : orv_probe::openFilesUnder(kData + "/")) {
        if (!orv_probe::isWithin(open.target, kDumpDir) &&
            !orv_probe::isWithin(open.target, kAudioLogDir)) {
            violated("open outside the dump tree", open.target);
        }
        if (!seen.insert(open.target).second) violated("open twice", open.target);
    }
}

// Ends both dumps and closes every file the input can have opened.
void closeEverything(const std::set<UsePoint>& odd) {
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    for (const UsePoint& usePoint : odd) {
        orv_pcm_stopc(static_cast<PcmDumpUse>(usePoint.first),
                      static_cast<PcmDumpPoint>(usePoint.second), PCM_DUMP_FLAG_STOP_BY_USE_POINT,
                      0, 0, 0, nullptr);
    }
}

// Once everything is closed, only the audio log may stay open (it lives as long as the process):
// a leaked stream or directory listing shows as a descriptor under the root.
void checkClosed() {
    size_t audioLogs = 0;
    for (const orv_probe::OpenFile& open : orv_probe::openFilesUnder(kData + "/")) {
        if (!orv_probe::isWithin(open.target, kAudioLogDir)) violated("left open", open.target);
        ++audioLogs;
    }
    if (audioLogs > 1) violated("more than one audio log open", std::to_string(audioLogs));
    for (const char* point : {"proxy", "track", "resampler", "effects", "thread", "hal"}) {
        if (orv_pcm_get_dumpstate(point) != 0) violated("point still on", point);
    }
}

void discardLine(const struct __android_log_message*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // ORV_FUZZ_LOG=1 keeps the library's log lines (on standard error), to follow one input.
    const char* keepLog = getenv("ORV_FUZZ_LOG");
    if (keepLog == nullptr || strcmp(keepLog, "1") != 0) __android_log_set_logger(discardLine);
    mkdir(kRoot.c_str(), 0777);
    resetData(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    resetData((in.u8() & 1) == 0);
    std::set<UsePoint> odd;
    for (int calls = 0; !in.done() && calls < 512; ++calls) runOne(in, odd);
    checkDisk();
    checkOpenFiles();
    closeEverything(odd);
    checkClosed();
    checkDisk();
    return 0;
}
