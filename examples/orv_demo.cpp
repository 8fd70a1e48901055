// The demo of liborvaudiocoreutils: runs a scripted audio session (orv_demo_session) and shows
// what it left under the dump root.
//
//   orv_demo [<root>]
//
// <root> is the ORV_FS_ROOT the library was built with (the default). The library creates only
// the one directory level a device would (its dump directory, when it is loaded), so this program
// first makes <root>/data/vendor/log and <root>/data/snd, and only then starts the session, which
// is linked to the library. The session's output and the library's system log (standard error)
// come back through one pipe, in order; the root is shown as "<root>". Then every directory and
// file under the dump directory and the audio log directory is listed with its size, and the
// timestamp markers with the start they mark; `orvpcm ls` reads the dump files' names back into
// their streams (tools/run-demo.sh runs it next). The program needs nothing beyond the C++
// standard library and POSIX, so that it builds against an installed package alone.
//
// Nothing is deleted: run it on a fresh root (tools/run-demo.sh removes the previous one).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef ORV_DEMO_FS_ROOT
#define ORV_DEMO_FS_ROOT ""
#endif
#ifndef ORV_DEMO_SESSION
#define ORV_DEMO_SESSION "orv_demo_session"
#endif

namespace fs = std::filesystem;

namespace {

// The library's fixed directories, below the root.
constexpr const char* kDumpDir = "data/vendor/log/audiopcm";
constexpr const char* kAudioLogDir = "data/snd";
constexpr const char* kPreparedDirs[] = {"data/vendor/log", "data/snd"};

int fail(const std::string& message) {
    fprintf(stderr, "orv_demo: %s\n", message.c_str());
    return 1;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Runs the session with its standard output and error on one pipe and prints what comes back:
// its own lines ("[<time>] ...") as they are, system log lines indented under them.
bool runSession(const std::string& sessionPath, const std::string& root) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        execl(sessionPath.c_str(), sessionPath.c_str(), static_cast<char*>(nullptr));
        fprintf(stderr, "cannot run %s: %s\n", sessionPath.c_str(), strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    FILE* output = fdopen(fds[0], "r");
    if (output == nullptr) return false;
    char line[8192];
    while (fgets(line, sizeof(line), output) != nullptr) {
        std::string text(line);
        replaceAll(text, root + "/" + kDumpDir, "<dump>");
        replaceAll(text, root, "<root>");
        if (text[0] == '[') {
            fputs(text.c_str(), stdout);
        } else {
            printf("%9s %-9s %s", "", "syslog", text.c_str());
        }
    }
    fclose(output);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Row {
    std::string name;
    std::vector<std::string> cells;  // the size, then a note; none for a directory
};

// "timestamp_2024-03-05-14-07-09.log": a marker of the start of a record or AP-call dump.
bool markerNote(const std::string& fileName, std::string& note) {
    int year, month, day, hour, minute, second;
    char tail[8] = {};
    if (sscanf(fileName.c_str(), "timestamp_%4d-%2d-%2d-%2d-%2d-%2d%7s", &year, &month, &day, &hour,
               &minute, &second, tail) != 7 ||
        strcmp(tail, ".log") != 0) {
        return false;
    }
    char text[96];
    snprintf(text, sizeof(text), "marker: dump started %04d-%02d-%02d %02d:%02d:%02d", year, month,
             day, hour, minute, second);
    note = text;
    return true;
}

Row fileRow(const fs::path& path, const std::string& indent) {
    const std::string fileName = path.filename().string();
    std::error_code error;
    const uintmax_t sizeBytes = fs::file_size(path, error);
    Row row;
    row.name = indent + fileName;
    const std::string sizeText = error ? "?" : std::to_string(sizeBytes);
    const std::string extension = ".pcm";
    if (fileName.size() > extension.size() &&
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0) {
        row.cells = {sizeText};
        return row;
    }
    std::string note;
    if (!markerNote(fileName, note)) note = "not a dump file";
    row.cells = {sizeText, note};
    return row;
}

// Files first, then subdirectories, each by name.
void listDirectory(const fs::path& dir, const std::string& indent, std::vector<Row>& rows) {
    std::vector<fs::path> files;
    std::vector<fs::path> dirs;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        (entry.is_directory() ? dirs : files).push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& file : files) rows.push_back(fileRow(file, indent));
    for (const fs::path& sub : dirs) {
        rows.push_back(Row{indent + sub.filename().string() + "/", {}});
        listDirectory(sub, indent + "  ", rows);
    }
}

// Names left-aligned, sizes right-aligned; a note runs on after the size.
void printRows(const std::vector<Row>& rows) {
    const std::string sizeHead = "bytes";
    size_t nameWidth = 4;
    size_t sizeWidth = sizeHead.size();
    for (const Row& row : rows) {
        nameWidth = std::max(nameWidth, row.name.size());
        if (!row.cells.empty()) sizeWidth = std::max(sizeWidth, row.cells[0].size());
    }
    const auto printLine = [&](const std::string& name, const std::vector<std::string>& cells) {
        if (cells.empty()) {
            printf("  %s\n", name.c_str());
            return;
        }
        printf("  %-*s  %*s", static_cast<int>(nameWidth), name.c_str(),
               static_cast<int>(sizeWidth), cells[0].c_str());
        for (size_t i = 1; i < cells.size(); ++i) printf("  %s", cells[i].c_str());
        printf("\n");
    };
    printLine("name", {sizeHead});
    for (const Row& row : rows) printLine(row.name, row.cells);
}

// The audio log files, and the lines of each.
void listAudioLogs(const fs::path& dir) {
    std::vector<fs::path> logs;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    printf("\n<root>/%s/\n", kAudioLogDir);
    if (logs.empty()) printf("  (empty)\n");
    for (const fs::path& log : logs) {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const std::string fileName = log.filename().string();
        int year, month, day, hour, minute, second;
        std::string opened;
        if (sscanf(fileName.c_str(), "audio_log_%4d%2d%2d%2d%2d%2d.logs", &year, &month, &day,
                   &hour, &minute, &second) == 6) {
            char text[64];
            snprintf(text, sizeof(text), ", opened %04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                     hour, minute, second);
            opened = text;
        }
        std::error_code sizeError;
        printf("  %s  %ju bytes, audio log: %zu lines%s\n", fileName.c_str(),
               fs::file_size(log, sizeError), lines.size(), opened.c_str());
        for (const std::string& line : lines) printf("    %s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return fail("usage: orv_demo [<root>]");
    const std::string builtRoot = ORV_DEMO_FS_ROOT;
    if (builtRoot.empty()) {
        return fail(
                "this build dumps under the device's own paths; configure with "
                "-DORV_FS_ROOT=<dir> to run the demo on this machine");
    }
    const std::string root = argc > 1 ? argv[1] : builtRoot;

    std::error_code error;
    if (fs::weakly_canonical(root, error) != fs::weakly_canonical(builtRoot, error)) {
        return fail("the library was built to dump under " + builtRoot + ", not " + root);
    }
    for (const char* dir : kPreparedDirs) {
        fs::create_directories(fs::path(root) / dir, error);
        if (error) return fail("cannot make <root>/" + std::string(dir) + ": " + error.message());
    }

    const fs::path session =
            fs::read_symlink("/proc/self/exe", error).parent_path() / ORV_DEMO_SESSION;
    printf("orv_demo: a scripted audio session through liborvaudiocoreutils's C entry points\n");
    printf("(session time in brackets; the library's system log indented under it;\n"
           " <dump> is <root>/%s)\n\n",
           kDumpDir);
    printf("[0.00 s] %-9s prepared <root>/data/vendor/log and <root>/data/snd\n", "launcher");
    printf("[0.00 s] %-9s starts %s: the library loads\n", "launcher", ORV_DEMO_SESSION);
    if (!runSession(session.string(), builtRoot)) return fail("the session failed");

    printf("\nWhat the session left under <root>:\n\n<root>/%s/\n", kDumpDir);
    std::vector<Row> rows;
    listDirectory(fs::path(root) / kDumpDir, "", rows);
    printRows(rows);
    listAudioLogs(fs::path(root) / kAudioLogDir);
    return 0;
}
