// The writers that never wait (logs, test-position files): each of them
// appends to or empties a regular file it may write, creates a missing one,
// and refuses a regular file without any write permission bit whoever
// runs them, root included, leaving it as it was.
#include "common/append_without_waiting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "support/fifo_reader.h"
#include "support/own_input.h"
#include "support/temp_text_file.h"

namespace {

using testsupport::FifoReader;
using testsupport::readFile;
using testsupport::TempDirectory;

// The old text is the longer, so that a file emptied in name only keeps
// a tail of it after the new text.
const std::string Old = "an old line, longer than the new one\n", New = "new line\n";

// Writes New through one of the writers; false when it refused the file.
struct Writer {
  const char* name;
  bool appends;  // else the file is emptied first
  std::function<bool(const std::string&)> write;
};

bool writeThroughDescriptor(const std::string& path) {
  const int fd = openForAppendWithoutWaiting(path.c_str());
  if (fd < 0) return false;
  const bool written = ::write(fd, New.data(), New.size()) == ssize_t(New.size());
  return ::close(fd) == 0 && written;
}

bool writeThroughStream(const std::string& path, bool append) {
  std::FILE* f = openStreamWithoutWaiting(path.c_str(), append);
  if (!f) return false;
  const bool written = std::fputs(New.c_str(), f) >= 0;
  return std::fclose(f) == 0 && written;
}

const Writer Writers[] = {
    {"descriptor for appending", true, writeThroughDescriptor},
    {"one appended line", true,
     [](const std::string& path) { return appendWithoutWaiting(path.c_str(), New.data(), New.size()); }},
    {"stream for appending", true, [](const std::string& path) { return writeThroughStream(path, true); }},
    {"stream that empties the file", false, [](const std::string& path) { return writeThroughStream(path, false); }},
};

// Exit codes from here on tell that the child could not ask to be traced,
// with the errno added.
constexpr int TraceRefused = 64;

mode_t modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AppendWithoutWaiting, RegularFilesByTheirWriteBits) {
  const struct {
    const char* what;
    int mode;  // -1: no file there
    bool accepted;
  } targets[] = {
      {"a file its owner may write", 0644, true},
      {"a file only its owner may write", 0200, true},
      {"a file without any write bit", 0444, false},
      {"a file without any permission bit", 0000, false},
      {"no file yet", -1, true},
  };
  for (const Writer& writer : Writers) {
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(writer.name) + ", " + t.what);
      TempDirectory dir;
      ASSERT_TRUE(dir.ok());
      const std::string path = dir.path("log.txt");
      if (t.mode >= 0) {
        std::ofstream(path) << Old;
        ASSERT_EQ(chmod(path.c_str(), mode_t(t.mode)), 0);
      }
      EXPECT_EQ(writer.write(path), t.accepted);
      if (t.mode >= 0) {
        EXPECT_EQ(modeOf(path), mode_t(t.mode));
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);  // to read it back as anyone
        EXPECT_EQ(readFile(path), !t.accepted ? Old : writer.appends ? Old + New : New);
      } else {
        EXPECT_EQ(readFile(path), New);
      }
    }
  }
}

// A new file gets its bits from the umask, which may leave it none to
// write with; the file is the writer's own all the same, and is written.
TEST(AppendWithoutWaiting, AFileItCreatesIsWrittenWhateverTheUmask) {
  for (const Writer& writer : Writers) {
    SCOPED_TRACE(writer.name);
    TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path("log.txt");
    // In a child, for the umask is the whole process's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      umask(0222);
      _exit(writer.write(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(modeOf(path), 0444u);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(readFile(path), New);
  }
}

TEST(AppendWithoutWaiting, NamesThatNameNoWritableFileAreRefused) {
  TempDirectory dir;
  ASSERT_TRUE(dir.ok());
  const std::string names[] = {"", dir.path(), dir.path("missing-folder/log.txt")};
  for (const Writer& writer : Writers)
    for (const std::string& name : names) EXPECT_FALSE(writer.write(name)) << writer.name << ": '" << name << "'";
  EXPECT_TRUE(dir.names().empty());
}

// A link to a file that is not there yet, in a folder that is: the file
// is created through the link, which stays a link.
TEST(AppendWithoutWaiting, ALinkToAMissingFileCreatesItsTarget) {
  for (const Writer& writer : Writers) {
    SCOPED_TRACE(writer.name);
    TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string link = dir.path("log.txt"), target = dir.path("target.txt");
    ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
    EXPECT_TRUE(writer.write(link));
    EXPECT_EQ(readFile(target), New);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

// A pipe named through the links of /dev/fd is written straight into.
TEST(AppendWithoutWaiting, APipeNamedByDevFdIsWrittenStraightInto) {
  for (const Writer& writer : Writers) {
    SCOPED_TRACE(writer.name);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_TRUE(writer.write("/dev/fd/" + std::to_string(ends[1])));
    ::close(ends[1]);
    EXPECT_EQ(testsupport::readToEndAndClose(ends[0]), New);
  }
}

// The pipe or FIFO the engine reads its commands from is refused by every
// writer, by whatever name; another pipe is still written into.
TEST(AppendWithoutWaiting, TheEnginesOwnInputIsRefused) {
  for (const Writer& writer : Writers) {
    SCOPED_TRACE(writer.name);
    TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    testsupport::OwnInputTargets targets(dir);
    ASSERT_TRUE(targets.ok());
    for (const auto& c : targets.cases()) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(targets.writeWithInput(c, writer.write), c.accepted);
    }
    const testsupport::OwnInputTargets::Received got = targets.finish();
    EXPECT_EQ(got.input, "");
    EXPECT_EQ(got.other, New);
    EXPECT_FALSE(got.fifo);
  }
}

// A stream into a FIFO whose reader has gone since it was opened: its
// writes fail (EPIPE) and the process lives on, with the signal neither
// pending nor blocked afterwards.
TEST(AppendWithoutWaiting, AStreamWhoseReaderHasGoneFailsWithoutTheSignal) {
  for (const bool append : {true, false}) {
    SCOPED_TRACE(append ? "appending" : "emptying");
    TempDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir.path("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::FILE* stream = openStreamWithoutWaiting(fifo.c_str(), append);
    ASSERT_NE(stream, nullptr);
    ::close(reader);
    std::fputs(New.c_str(), stream);
    errno = 0;
    EXPECT_NE(std::fflush(stream), 0);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_NE(std::ferror(stream), 0);
    std::clearerr(stream);
    std::fputs(New.c_str(), stream);
    EXPECT_NE(std::fclose(stream), 0) << "the last write fails as well";

    sigset_t blocked, pending;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  }
}

// What a traced write gave: whether the writer took the file (1), refused
// it (0) or did not end normally (-1); whether appear() ran; and, when the
// child could not be traced at all, why (empty otherwise).
struct TracedWrite {
  int took = -1;
  bool appeared = false;
  std::string cannotTrace;
};

// Runs writer.write(path) in a child process traced at its system calls.
// When an open of path fails there because the file is missing, appear()
// runs before the child goes on, as if another process had created the
// file at that moment, between the writer's two opens. Tracing can be
// denied (a seccomp filter, Yama's ptrace_scope, a test run under strace
// or a debugger); that is told apart from a writer that goes wrong.
template <typename Appear>
TracedWrite writeWhileTheFileAppears(const Writer& writer, const std::string& path, Appear appear) {
  TracedWrite result;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    // The reason of a refusal comes back in the exit code.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(TraceRefused + (errno & 63));
    raise(SIGSTOP);
    _exit(writer.write(path) ? 1 : 0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return result;
  if (WIFEXITED(status) && WEXITSTATUS(status) >= TraceRefused) {
    result.cannotTrace = std::string("PTRACE_TRACEME: ") + std::strerror(WEXITSTATUS(status) - TraceRefused);
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.cannotTrace = std::string("PTRACE_TRACEME ended the child: ") + strsignal(WTERMSIG(status));
    return result;
  }
  if (!WIFSTOPPED(status)) return result;
  const auto giveUp = [&](const char* step) {
    result.cannotTrace = std::string(step) + ": " + std::strerror(errno);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return result;
  };
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    return giveUp("PTRACE_SETOPTIONS");
  const std::string mem = "/proc/" + std::to_string(child) + "/mem";
  const int memory = ::open(mem.c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return giveUp(mem.c_str());
  bool openingPath = false;
  bool traced = false;  // one system call has been seen through
  int signal = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(intptr_t(signal))) != 0) {
      if (!traced) {
        ::close(memory);
        return giveUp("PTRACE_SYSCALL");
      }
      break;
    }
    signal = 0;
    if (waitpid(child, &status, 0) != child) break;
    if (WIFEXITED(status)) {
      ::close(memory);
      const int code = WEXITSTATUS(status);
      result.took = code == 0 || code == 1 ? code : -1;
      return result;
    }
    if (WIFSIGNALED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);  // the child's own signal goes on to it
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      // A kernel older than 5.3 has no such request.
      if (!traced) {
        ::close(memory);
        return giveUp("PTRACE_GET_SYSCALL_INFO");
      }
      break;
    }
    traced = true;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      uint64_t name = 0;
      if (info.entry.nr == SYS_openat) name = info.entry.args[1];
#ifdef SYS_open
      if (info.entry.nr == SYS_open) name = info.entry.args[0];
#endif
      std::string text(path.size() + 1, '\0');
      openingPath = name != 0 && pread(memory, &text[0], text.size(), off_t(name)) == ssize_t(text.size()) &&
                    text == path + std::string(1, '\0');
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (openingPath && !result.appeared && info.exit.is_error && info.exit.rval == -ENOENT) {
        appear();
        result.appeared = true;
      }
      openingPath = false;
    }
  }
  ::close(memory);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return result;
}

// A file that another process creates while a missing one is being
// created is not taken by the creating open: it gets the checks of a file
// that was there (refused without any write bit, emptied for the emptying
// stream), as if it had been there from the start.
TEST(AppendWithoutWaiting, AFileThatAppearsBetweenTheOpensKeepsTheRules) {
  const struct {
    const char* what;
    mode_t mode;
  } appearing[] = {{"a file without any write bit", 0444}, {"a file its owner may write", 0644}};
  for (const Writer& writer : Writers) {
    for (const auto& a : appearing) {
      SCOPED_TRACE(std::string(writer.name) + ", " + a.what);
      TempDirectory dir;
      ASSERT_TRUE(dir.ok());
      const std::string path = dir.path("log.txt");
      const TracedWrite run = writeWhileTheFileAppears(writer, path, [&] {
        std::ofstream(path) << Old;
        chmod(path.c_str(), a.mode);
      });
      if (!run.cannotTrace.empty()) GTEST_SKIP() << "needs ptrace, which is denied here (" << run.cannotTrace << ")";
      ASSERT_TRUE(run.appeared) << "the writer never found the file missing";
      const bool accepted = (a.mode & 0222) != 0;
      EXPECT_EQ(run.took, accepted ? 1 : 0);
      EXPECT_EQ(modeOf(path), a.mode);
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      EXPECT_EQ(readFile(path), !accepted ? Old : writer.appends ? Old + New : New);
    }
  }
}

}  // namespace
