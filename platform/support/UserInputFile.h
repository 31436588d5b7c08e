// The test a file named by the user (in a netlist or a file it lists) must
// pass before it is read whole: a regular file on a real file system. A
// folder, a device or a pipe would be read without end or waited on; the
// files of /proc and /sys pass as regular files but give no size (0 bytes
// for /proc/self/pagemap, which reads gigabytes), so what is read of them
// has no bound.
#pragma once

#include "platform/support/YString.h"

// Empty when the file may be read, else the message refusing it, naming the
// file as `what` ("sensitivity file") and the cause.
YString sp_UserInputRefusal(const YString& path, const char* what);
