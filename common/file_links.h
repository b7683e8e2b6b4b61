// Following the links at the end of a file name by hand, to the name of
// the file they lead to.
#pragma once

#include <string>

// Gives in out the name that the links at the end of name lead to, which
// need not exist (a link into a folder that is there, to a file that is
// not); false for a loop, a link too long to read or a name that cannot
// be looked at. Links within the folders of the name are left to the
// system. The links of /proc that lead to no name (a pipe's "pipe:[N]")
// give a name that does not exist.
bool followLinks(const std::string& name, std::string& out);
