// Whether a file opened for writing is the engine's own standard input.
#pragma once

#include <sys/stat.h>

// True when opened (as fstat describes it) is the pipe or FIFO this
// process reads its commands from (the same device and inode as descriptor
// 0), as /dev/stdin, /dev/fd/0 or /proc/self/fd/0 name it. Whatever is
// written there would come back as the engine's own input: commands it
// never got from its interface, or a pipe that fills up and stops the
// engine for ever. A terminal or a regular file as input is no such trap.
bool isOwnInputPipe(const struct stat& opened);
