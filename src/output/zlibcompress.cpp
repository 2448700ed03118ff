// Compression with zlib, for the compressed VTK XML files.

#include "output/zlibcompress.h"

#include <zlib.h>

#include <string>

#include "common/runerror.h"

namespace {

// zlib's fastest level: the result files of large meshes are written at close to the
// speed of the disk, and the larger levels gain little on floating-point data.
constexpr int compressionLevel = Z_BEST_SPEED;

}  // namespace

bool zlibIsBuilt() { return true; }

std::size_t compressWithZlib(std::string_view data, std::string& out) {
  const std::size_t start = out.size();
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  out.resize(start + size);
  const int status = compress2(reinterpret_cast<Bytef*>(&out[start]), &size,
                               reinterpret_cast<const Bytef*>(data.data()),
                               static_cast<uLong>(data.size()), compressionLevel);
  if (status != Z_OK) {
    out.resize(start);
    throw RunError(std::string("zlib cannot compress the data: ") + zError(status));
  }
  out.resize(start + size);
  return size;
}
