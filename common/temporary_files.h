// Temporary files that a kill must not leave behind.
//
// The whole-file writer writes its text beside the target and renames it
// over the target at the end, so a kill at any moment leaves the target
// whole. The temporary itself would stay, one more at every kill (mat learn
// ends only that way), so the files in progress are enlisted here: SIGINT,
// SIGQUIT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-\, kill, a closed terminal)
// first remove them and then end the process as the signal would have,
// SIGQUIT with its core dump. Only a signal whose action is the default
// when a temporary is enlisted gets this handler; one that is ignored
// (nohup, xboard's SIGINT) stays ignored, and another handler is left
// alone. What can still leave a temporary: SIGKILL, which cannot be
// caught, and a crash (SIGSEGV, SIGABRT and the like, after which nothing
// in the process can be trusted to run). The target is whole all the same.
#pragma once

#include <string>

namespace temporaryfiles {

// As many temporaries as can be enlisted at once; a further one is written
// all the same, it is just not removed by a kill.
constexpr int Capacity = 16;

// Enlists path, before the file is created, so that no moment lies between
// its creation and its enlisting. Gives back the slot to pass to
// remove(), or -1 when the path could not be enlisted (no slot free, a
// name too long).
int add(const std::string& path);

// Takes slot's path off the list, once the file has been renamed or
// removed (or was never created). Does nothing for -1.
void remove(int slot);

}  // namespace temporaryfiles
