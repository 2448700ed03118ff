#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The Debian package that brings zlib's headers, named where compression is missing.
inline constexpr const char* zlibPackage = "zlib1g-dev";

/// Whether this build compresses with zlib. Without it, compressWithZlib is a stand-in that
/// refuses, naming the package to install.
bool zlibIsBuilt();

/// Appends `data` to `out` compressed as one zlib stream (header, deflate data, checksum),
/// as VTK's zlib compressor writes each block; returns the number of bytes appended.
/// Throws RunError when zlib fails or this build has no zlib.
std::size_t compressWithZlib(std::string_view data, std::string& out);
