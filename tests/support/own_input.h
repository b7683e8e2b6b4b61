// Names that do, and one that does not, lead to the pipe or FIFO a process
// reads its commands from, for the writers that must refuse their own
// input: the descriptor links of standard input, a link to /dev/stdin, the
// input pipe's other end, a FIFO read as input named by its path, and a
// pipe that is no input at all.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "temp_text_file.h"

namespace testsupport {

class OwnInputTargets {
 public:
  struct Case {
    const char* what;
    int input;  // what descriptor 0 reads from while the case is written
    std::string name;
    bool accepted;
  };

  // What each pipe and the FIFO received, once the cases were written.
  struct Received {
    std::string input, other;
    bool fifo = false;
  };

  explicit OwnInputTargets(const TempDirectory& dir) {
    const std::string fifo = dir.path("commands.fifo"), link = dir.path("stdin.link");
    if (pipe(input_) != 0 || pipe(other_) != 0 || mkfifo(fifo.c_str(), 0600) != 0 ||
        symlink("/dev/stdin", link.c_str()) != 0)
      return;
    fifoInput_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifoInput_ < 0) return;
    cases_ = {
        {"/dev/stdin", input_[0], "/dev/stdin", false},
        {"/dev/fd/0", input_[0], "/dev/fd/0", false},
        {"/proc/self/fd/0", input_[0], "/proc/self/fd/0", false},
        {"a link to /dev/stdin", input_[0], link, false},
        {"the input pipe's other end", input_[0], "/dev/fd/" + std::to_string(input_[1]), false},
        {"another pipe", input_[0], "/dev/fd/" + std::to_string(other_[1]), true},
        {"a FIFO read as input, by its name", fifoInput_, fifo, false},
    };
  }
  ~OwnInputTargets() {
    for (int fd : {input_[0], input_[1], other_[0], other_[1], fifoInput_})
      if (fd >= 0) ::close(fd);
  }
  OwnInputTargets(const OwnInputTargets&) = delete;
  OwnInputTargets& operator=(const OwnInputTargets&) = delete;

  bool ok() const { return !cases_.empty(); }
  const std::vector<Case>& cases() const { return cases_; }

  // Runs write() with descriptor 0 reading from c.input, as the engine
  // reads its commands, and gives back what it answered.
  template <typename Write>
  static bool writeWithInput(const Case& c, Write write) {
    const int saved = dup(0);
    if (saved < 0 || dup2(c.input, 0) != 0) return false;
    const bool answer = write(c.name);
    dup2(saved, 0);
    ::close(saved);
    return answer;
  }

  // Closes the write ends and reads what arrived.
  Received finish() {
    Received got;
    for (int* fd : {&input_[1], &other_[1]}) {
      ::close(*fd);
      *fd = -1;
    }
    got.input = readToEndAndClose(input_[0]);
    got.other = readToEndAndClose(other_[0]);
    input_[0] = other_[0] = -1;
    // Without a writer left, a FIFO that got nothing reads as ended.
    char byte;
    got.fifo = ::read(fifoInput_, &byte, 1) != 0;
    return got;
  }

 private:
  int input_[2] = {-1, -1}, other_[2] = {-1, -1};
  int fifoInput_ = -1;
  std::vector<Case> cases_;
};

}  // namespace testsupport
