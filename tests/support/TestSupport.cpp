/*
 * Rebuilds the dump tree under ORV_FS_ROOT for tests, inspects files in it, and keeps the
 * process's log lines to be read back. RootTest runs resetRoot() before a test; the file helpers
 * then look at what the library left there. LogCapture installs captureLine() as the log sink,
 * which appends to one process-wide list under gLogLock, and its query methods work on the copy
 * that lines() takes. Since the list is shared, constructing a second capture discards the lines
 * of the first.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include <OrvCoreUtils.h>

#include "SystemLog.h"

namespace orv_test {

namespace {

// Guards both the gLines pointer and the vector behind it, since log lines may arrive from other
// threads than the test's.
std::mutex gLogLock;
std::vector<LogLine>* gLines = nullptr;

// A null tag or message is stored as an empty string, because building a std::string from null is
// undefined.
void captureLine(int priority, const char* tag, const char* message) {
    std::lock_guard<std::mutex> hold(gLogLock);
    // A line can still arrive while a capture is being set up or torn down; with no list it is
    // dropped.
    if (gLines == nullptr) return;
    gLines->push_back({priority, tag ? tag : "", message ? message : ""});
}

// Gives system()'s status: 0 means that the shell ran and the command succeeded.
int run(const std::string& command) {
    return system(command.c_str());
}

}  // namespace

std::string root() {
    return ORV_FS_ROOT;
}
std::string dumpDir() {
    return PCM_DUMP_BASE_DIR;
}
std::string audioLogDir() {
    return ORV_AUDIO_LOG_DIR;
}

void resetRoot(bool withDumpDir) {
    // sizeof counts the terminating NUL, so an unset (empty) root gives 1 and stops the build.
    // Otherwise the next line would remove the machine's own /data.
    static_assert(sizeof(ORV_FS_ROOT) > 1, "tests need a build with ORV_FS_ROOT set");
    removeTree(root() + "/data");
    makeDirs(root() + "/data/vendor/log");
    makeDirs(root() + "/data/snd");
    if (withDumpDir) makeDirs(dumpDir());
}

bool exists(const std::string& path) {
    struct stat status;
    // lstat() looks at the entry itself, so a dangling link exists.
    return lstat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    // A link to a directory is not a directory here.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int modeOf(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return -1;
    // The mask keeps the setuid, setgid and sticky bits beside the nine permission bits.
    return static_cast<int>(status.st_mode & 07777);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void makeDirs(const std::string& path) {
    // ASSERT_EQ needs a void function and returns from this one alone: the test is marked failed,
    // but the caller goes on.
    ASSERT_EQ(0, run("mkdir -p '" + path + "'"));
}

void removeTree(const std::string& path) {
    ASSERT_FALSE(path.empty() || path == "/");
    ASSERT_EQ(0, run("rm -rf '" + path + "'"));
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (struct dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> setAsidePaths(const std::string& name) {
    // For "a.pcm" this matches "a.pcm.aside-1" but not "a.pcm" itself.
    const std::string prefix = name + ".aside-";
    std::vector<std::string> paths;
    for (const std::string& entry : listDir(dumpDir())) {
        if (entry.compare(0, prefix.size(), prefix) == 0) paths.push_back(dumpDir() + "/" + entry);
    }
    return paths;
}

std::string byteRamp(size_t count, unsigned first) {
    std::string bytes(count, '\0');
    // With first 254 and count 4 the bytes are fe ff 00 01.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((first + i) & 0xff);
    return bytes;
}

std::string taggedLine(int priority, const std::string& tag, const std::string& message) {
    return std::string(1, priorityLetter(priority)) + "/" + tag + ": " + message;
}

std::string rampBytesAt(std::initializer_list<int> offsets) {
    std::string bytes;
    // Offset 260 gives 4, the byte that a ramp starting at 0 holds there.
    for (int offset : offsets) bytes.push_back(static_cast<char>(offset & 0xff));
    return bytes;
}

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        delete gLines;
        gLines = new std::vector<LogLine>();
    }
    // The list is in place before the sink is, so the first line delivered is kept.
    setLogSink(captureLine);
}

LogCapture::~LogCapture() {
    // The sink goes first; a call already under way then waits for the lock and finds either the
    // list or null, never a freed list.
    setLogSink(nullptr);
    std::lock_guard<std::mutex> hold(gLogLock);
    delete gLines;
    gLines = nullptr;
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> hold(gLogLock);
    return gLines ? *gLines : std::vector<LogLine>();
}

std::vector<std::string> LogCapture::messages(const std::string& tag) const {
    std::vector<std::string> result;
    for (const LogLine& line : lines()) {
        if (tag.empty() || line.tag == tag) result.push_back(line.message);
    }
    return result;
}

std::vector<std::string> LogCapture::tagged() const {
    std::vector<std::string> result;
    for (const LogLine& line : lines()) {
        result.push_back(taggedLine(line.priority, line.tag, line.message));
    }
    return result;
}

int LogCapture::count(const std::string& tag, const std::string& message) const {
    const std::vector<std::string> all = messages(tag);
    // An empty tag counts the message under all tags, as messages() does.
    return static_cast<int>(std::count(all.begin(), all.end(), message));
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> hold(gLogLock);
    if (gLines) gLines->clear();
}

std::string addressOf(const void* object) {
    char text[32];
    snprintf(text, sizeof(text), "%p", object);
    return text;
}

}  // namespace orv_test
