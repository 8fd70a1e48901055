// The texts of the lines a dumper logs about its streams, in one place: each dumper gives its log
// tag and the way its lines show the dumper (the owner pointer) and gets its StreamWords.
#ifndef ORV_DUMP_IO_STREAMWORDSLOG_H
#define ORV_DUMP_IO_STREAMWORDSLOG_H

#include <log/log.h>

#include "dump_io/DumpStream.h"

/**
 * A StreamWords initialiser whose lines are logged at DEBUG under @p tag, each ending in
 * @p ownerFormat, a string literal with one %p conversion for the owner (" [%p]", say). A macro,
 * so that every format stays a literal that the compiler checks against its arguments.
 */
#define ORV_STREAM_WORDS(tag, ownerFormat)                                                         \
    {                                                                                              \
        [](const char* path, const void* owner) {                                                  \
            __android_log_print(ANDROID_LOG_DEBUG, tag, "create fileName %s" ownerFormat, path,    \
                                owner);                                                            \
        },                                                                                         \
                [](const char* path, const void* owner) {                                          \
                    __android_log_print(ANDROID_LOG_DEBUG, tag,                                    \
                                        "could not open fileName %s" ownerFormat, path, owner);    \
                },                                                                                 \
                [](const char* path, const void* owner) {                                          \
                    __android_log_print(                                                           \
                            ANDROID_LOG_DEBUG, tag,                                                \
                            "fileName %s is held by another writer, not opened" ownerFormat, path, \
                            owner);                                                                \
                },                                                                                 \
                [](const char* path, unsigned long long keptBytes, const void* owner) {            \
                    __android_log_print(                                                           \
                            ANDROID_LOG_DEBUG, tag,                                                \
                            "could not write fileName %s, kept %llu bytes" ownerFormat, path,      \
                            keptBytes, owner);                                                     \
                },                                                                                 \
                [](const char* path, unsigned long long freeBytes,                                 \
                   unsigned long long reserveBytes, const void* owner) {                           \
                    __android_log_print(                                                           \
                            ANDROID_LOG_DEBUG, tag,                                                \
                            "storage low, dropping fileName %s (%llu bytes free, reserve "         \
                            "%llu)" ownerFormat,                                                   \
                            path, freeBytes, reserveBytes, owner);                                 \
                },                                                                                 \
                [](const char* path, const void* owner) {                                          \
                    __android_log_print(ANDROID_LOG_DEBUG, tag,                                    \
                                        "storage back, writing fileName %s" ownerFormat, path,     \
                                        owner);                                                    \
                },                                                                                 \
    }

#endif  // ORV_DUMP_IO_STREAMWORDSLOG_H
