#include "common/temporary_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace temporaryfiles {
namespace {

// One enlisted path. The handler may run on any thread, also in the middle
// of add() or remove() on the thread it interrupts, so a slot is read like
// a sequence lock: version is odd while the path changes, and the handler
// takes a copy only when version was even and the same before and after
// the copy. An odd version always means that no file of that slot lies on
// the disk: the name is set before the file is created, and dropped after
// it has been renamed or removed.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<unsigned> version{0};
  std::atomic<bool> live{false};
  // Characters one by one, so that the handler's read beside a change is
  // no data race; a torn copy is thrown away by the version check.
  std::atomic<char> path[PATH_MAX];
};

Slot slots[Capacity];

// The signals that end a program from a terminal, kill's default, and a
// closed terminal: Ctrl-C, Ctrl-\, kill and hang-up.
constexpr int HandledSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void removeEnlistedAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    const unsigned before = slot.version.load(std::memory_order_acquire);
    if ((before & 1) != 0 || !slot.live.load(std::memory_order_relaxed)) continue;
    char copy[PATH_MAX];
    for (size_t i = 0; i < sizeof copy; ++i) {
      copy[i] = slot.path[i].load(std::memory_order_relaxed);
      if (copy[i] == '\0') break;
    }
    copy[sizeof copy - 1] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) != before) continue;
    unlink(copy);
  }
  // The process ends as the signal would have ended it: its parent sees
  // the same signal, and SIGQUIT still leaves its core dump.
  signal(signalNumber, SIG_DFL);
  errno = savedErrno;
  raise(signalNumber);
}

// Puts the handler on each signal whose action is still the default.
void installHandler() {
  for (int signalNumber : HandledSignals) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = removeEnlistedAndEnd;
    sigemptyset(&handler.sa_mask);
    // While one of them removes the files, the others wait.
    for (int other : HandledSignals) sigaddset(&handler.sa_mask, other);
    handler.sa_flags = SA_RESTART;
    sigaction(signalNumber, &handler, nullptr);
  }
}

// Changes the slot's path (null keeps it) and whether it is live.
void setPath(Slot& slot, const std::string* path, bool live) {
  slot.version.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if (path) {
    for (size_t i = 0; i < path->size(); ++i) slot.path[i].store((*path)[i], std::memory_order_relaxed);
    slot.path[path->size()].store('\0', std::memory_order_relaxed);
  }
  slot.live.store(live, std::memory_order_relaxed);
  slot.version.fetch_add(1, std::memory_order_release);
}

}  // namespace

int add(const std::string& path) {
  // Looked at every time, not once: a signal set back to its default
  // since (as after xboard mode's SIGINT) gets the handler again.
  installHandler();
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < Capacity; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
    setPath(slots[i], &path, true);
    return i;
  }
  return -1;
}

void remove(int slot) {
  if (slot < 0 || slot >= Capacity) return;
  setPath(slots[slot], nullptr, false);
  slots[slot].taken.store(false, std::memory_order_release);
}

}  // namespace temporaryfiles
