// How a run opens the files it writes (list, data, log and report files,
// traces): a device such as /dev/null is written directly, a regular file
// or nothing is written (or replaced through ReplacingFile.h), and a pipe, a
// socket, a folder or a read-only file is refused with a message: a pipe
// would hold the run for ever, and nothing but a regular file may be
// replaced by a new one. Links are followed to what they name
// (OutputTarget.h).
#pragma once

#include <cerrno>
#include <cstdio>

#include "platform/support/YString.h"

// The error number that the functions below, and ReplacingFile, give for a
// path that names a pipe or a socket.
constexpr int kOutputIsPipe = ESPIPE;

// The message for an output that failed with the system's error number
// `error`: what the output is ("report file"), its path and the cause.
YString sp_OutputFailure(const YString& path, const char* what, int error);

// Why the output may not be written at `path`, found without opening it: it
// names a pipe, a socket or a folder. Empty when it may be written.
YString sp_OutputRefusal(const YString& path, const char* what);

// Opens the path with the open(2) flags (O_WRONLY, O_CREAT, O_APPEND)
// without waiting on it: a pipe or a socket is refused (-1, errno
// kOutputIsPipe), as is a folder. The descriptor blocks as usual once open;
// -1 with errno on failure.
int sp_OpenOutputDescriptor(const char* path, int flags);

// Whether `path` can be opened by sp_OpenOutputStream, found without
// creating, emptying or changing anything; false with errno.
bool sp_CanOpenOutput(const YString& path);

// Opens `path` for writing as the run goes: mode "w" empties a regular file,
// "a" appends to it; a device is written directly and a pipe, a socket or a
// read-only file is refused, as is a path that the current run reads or
// writes another of its outputs at (platform/support/RunFiles.h). A path
// that names nothing gets a new file, made exclusively: never through a
// link, and in place of a link to nothing. Null, with `failure` set, when it
// cannot be opened.
std::FILE* sp_OpenOutputStream(const YString& path, const char* mode, const char* what, YString& failure);
