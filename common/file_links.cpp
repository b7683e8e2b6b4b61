#include "common/file_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// As many links in a row as the system itself follows before it calls the
// chain a loop.
constexpr int MaxLinkHops = 40;

}  // namespace

bool followLinks(const std::string& name, std::string& out) {
  std::string path = name;
  for (int hops = 0; hops <= MaxLinkHops; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      out = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    char text[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    if (n <= 0 || size_t(n) >= sizeof text) return false;
    const std::string linked(text, size_t(n));
    // A relative link names a file beside the link.
    if (linked[0] == '/') {
      path = linked;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + linked;
    }
  }
  return false;
}
