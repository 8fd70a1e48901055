// Names and paths of new dump files.

#include "dump_io/StreamOpening.h"

namespace android {
namespace dump {

String8 dumpFileName(const String8& name) {
    String8 fileName(name);
    fileName.append(".pcm", 4);
    return fileName;
}

String8 joinPath(const char* dir, const String8& fileName) {
    String8 path(dir);
    path.append("/", 1);
    path.append(fileName);
    return path;
}

}  // namespace dump
}  // namespace android
