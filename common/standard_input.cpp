/*
 * Matches an opened pipe or FIFO against descriptor 0 by device and inode.
 */
#include "common/standard_input.h"

#include <unistd.h>

bool isOwnInputPipe(const struct stat& opened) {
  if (!S_ISFIFO(opened.st_mode)) return false;
  struct stat input;
  // A failed fstat counts as no match.
  return fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode) && input.st_dev == opened.st_dev &&
         input.st_ino == opened.st_ino;
}
