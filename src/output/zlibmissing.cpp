// Compression in a build without zlib: the writers check zlibIsBuilt first and refuse
// compressed output there, naming the package to install.

#include <string>

#include "common/runerror.h"
#include "output/zlibcompress.h"

bool zlibIsBuilt() { return false; }

std::size_t compressWithZlib(std::string_view, std::string&) {
  throw RunError(std::string("this build cannot compress: install the Debian package ") +
                 zlibPackage + " and build again");
}
