#include "common/append_without_waiting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/file_links.h"
#include "common/pipe_signal.h"
#include "common/standard_input.h"

namespace {

// Exclusive creations tried before giving up on a name whose file keeps
// appearing and going again between the two opens.
constexpr int CreateAttempts = 8;

int openRetrying(const char* name, int flags) {
  int fd;
  do {
    fd = ::open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Gives back fd once it passes the checks of a file that was there before
// this open: a regular file without any write permission bit is refused
// (root passes every access check, so such a file is recognised by its
// mode), and one that is to be emptied is cut to nothing, both before
// anything is written; the engine's own input pipe is refused as well,
// since what went in would come back as commands. -1 when refused.
int checkedExisting(int fd, bool append) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || isOwnInputPipe(st) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) ||
      (S_ISREG(st.st_mode) && !append && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// Opens name for writing, appending or emptying a regular file first,
// creating a missing file, never waiting for a FIFO's reader: -1 when that
// cannot be done at once.
//
// A missing file is created only as a new file (O_EXCL): one that another
// process creates between the two opens is not taken by the second, but
// found by the first open again, so it gets the checks of a file that was
// there. A link to a missing file is created through the name it leads
// to, for O_EXCL refuses a link at the end of the name.
int openWithoutWaiting(const char* name, bool append) {
  if (name == nullptr || name[0] == '\0') return -1;
  const int base = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0);
  for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
    const int fd = openRetrying(name, base);
    if (fd >= 0) return checkedExisting(fd, append);
    if (errno != ENOENT) return -1;
    std::string missing;
    if (!followLinks(name, missing)) return -1;
    // A file this open has just created is the process's own whatever the
    // umask left of its bits.
    const int created = openRetrying(missing.c_str(), base | O_CREAT | O_EXCL);
    if (created >= 0 || errno != EEXIST) return created;
  }
  return -1;
}

// The write of the streams below: the whole text or an error, with
// SIGPIPE held back, so that a reader that has gone fails the write
// (EPIPE) instead of ending the process.
ssize_t writeHoldingPipeSignal(void* cookie, const char* data, size_t size) {
  const int fd = int(reinterpret_cast<intptr_t>(cookie));
  PipeSignalHold pipeSignal;
  pipeSignal.hold();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const int saved = errno;
  pipeSignal.release();
  errno = saved;
  // Fewer bytes than asked mark the stream as failed.
  return ssize_t(done);
}

int closeDescriptor(void* cookie) { return ::close(int(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

int openForAppendWithoutWaiting(const char* name) { return openWithoutWaiting(name, true); }

bool appendWithoutWaiting(const char* name, const char* text, size_t length) {
  const int fd = openForAppendWithoutWaiting(name);
  if (fd < 0) return false;
  // A write of a line this short into a pipe is whole or not at all; a
  // full pipe answers EAGAIN at once because of O_NONBLOCK, and a reader
  // that has gone answers EPIPE instead of ending the process.
  PipeSignalHold pipeSignal;
  pipeSignal.hold();
  ssize_t n;
  do {
    n = ::write(fd, text, length);
  } while (n < 0 && errno == EINTR);
  pipeSignal.release();
  const bool closed = ::close(fd) == 0;
  return n == ssize_t(length) && closed;
}

std::FILE* openStreamWithoutWaiting(const char* name, bool append) {
  const int fd = openWithoutWaiting(name, append);
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  // The descriptor itself appends or not; the stream only writes in order.
  const cookie_io_functions_t functions{nullptr, writeHoldingPipeSignal, nullptr, closeDescriptor};
  std::FILE* stream = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0
                          ? ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "a", functions)
                          : nullptr;
  if (stream == nullptr) ::close(fd);
  return stream;
}
