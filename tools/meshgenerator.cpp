#include "meshgenerator.h"

#include <charconv>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "output/resultfile.h"

namespace {

namespace fs = std::filesystem;

// Every node lies on the grid of half element widths: the point (a, b) is at
// x = a / (2n), y = b / (2n), where n is the number of element divisions per side.
struct GridPoint {
  long a;
  long b;
};

GridPoint midpoint(GridPoint p, GridPoint q) { return {(p.a + q.a) / 2, (p.b + q.b) / 2}; }

// Which grid points carry a node of the configuration and the number of each:
// nodes are numbered from 1, row by row from y = 0 upward, x fastest.
class NodeGrid {
 public:
  NodeGrid(int elemType, int elemDegree, long n) : type_(elemType), degree_(elemDegree), n_(n) {}

  long halfSteps() const { return 2 * n_; }

  bool hasNode(long a, long b) const {
    if (degree_ == 1) return a % 2 == 0 && b % 2 == 0;
    if (type_ == 1) return true;
    return b % 2 == 0 || a % 2 == 0;  // 8-node quadrilaterals: no element centre nodes
  }

  long nodeCount() const {
    long count = 0;
    for (long b = 0; b <= halfSteps(); ++b) {
      for (long a = 0; a <= halfSteps(); ++a) count += hasNode(a, b) ? 1 : 0;
    }
    return count;
  }

  long number(GridPoint p) const {
    if (degree_ == 1) return (p.b / 2) * (n_ + 1) + p.a / 2 + 1;
    if (type_ == 1) return p.b * (2 * n_ + 1) + p.a + 1;
    // Rows alternate between 2n + 1 nodes (element edges) and n + 1 nodes (mid-sides).
    const long rowStart = ((p.b + 1) / 2) * (2 * n_ + 1) + (p.b / 2) * (n_ + 1);
    return rowStart + (p.b % 2 == 0 ? p.a : p.a / 2) + 1;
  }

 private:
  int type_;
  int degree_;
  long n_;
};

// Buffered text output of numbers to one file, which is written as the solver writes
// its results: into a temporary file beside it, put in place by `commit` only when
// complete, and removed on any failure before that.
class TextWriter {
 public:
  explicit TextWriter(const fs::path& path) : file_(path.string()), buffer_(1 << 20) {}

  void integer(long value) {
    convert([value](char* first, char* last) { return std::to_chars(first, last, value); });
  }

  /// The shortest fixed notation that reads back to the same double.
  void real(double value) {
    convert([value](char* first, char* last) {
      return std::to_chars(first, last, value, std::chars_format::fixed);
    });
  }

  void put(char c) {
    makeRoom(1);
    buffer_[used_++] = c;
  }

  /// Writes out the rest and puts the file in place.
  void commit() {
    flush();
    file_.commit();
  }

 private:
  template <typename Convert>
  void convert(Convert toChars) {
    makeRoom(maxNumberLength);
    const auto result = toChars(buffer_.data() + used_, buffer_.data() + buffer_.size());
    if (result.ec != std::errc()) throw std::runtime_error("number too long for the mesh file");
    used_ = static_cast<std::size_t>(result.ptr - buffer_.data());
  }

  void makeRoom(std::size_t length) {
    if (buffer_.size() - used_ < length) flush();
  }

  void flush() {
    file_.write(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  static constexpr std::size_t maxNumberLength = 400;  // any double in fixed notation fits
  ResultFile file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// "<count>" and then one line "<number> <x> <y>" per node.
void writeNodes(TextWriter& out, const NodeGrid& grid) {
  const long m = grid.halfSteps();
  out.integer(grid.nodeCount());
  out.put('\n');
  for (long b = 0; b <= m; ++b) {
    for (long a = 0; a <= m; ++a) {
      if (!grid.hasNode(a, b)) continue;
      out.integer(grid.number({a, b}));
      out.put(' ');
      out.real(static_cast<double>(a) / static_cast<double>(m));
      out.put(' ');
      out.real(static_cast<double>(b) / static_cast<double>(m));
      out.put('\n');
    }
  }
}

// The elements of the square (i, j) as corner lists, counter-clockwise: two
// triangles split along the anti-diagonal (SW, SE, NW) and (SE, NE, NW), or one
// quadrilateral (SW, SE, NE, NW).
std::vector<std::vector<GridPoint>> squareElements(int elemType, long i, long j) {
  const GridPoint southWest{2 * i, 2 * j};
  const GridPoint southEast{2 * i + 2, 2 * j};
  const GridPoint northEast{2 * i + 2, 2 * j + 2};
  const GridPoint northWest{2 * i, 2 * j + 2};
  if (elemType == 1) return {{southWest, southEast, northWest}, {southEast, northEast, northWest}};
  return {{southWest, southEast, northEast, northWest}};
}

long elementCount(int elemType, long n) { return n * n * (elemType == 1 ? 2 : 1); }

// "<count>" and then one line of 1-based node numbers per element: the corners,
// then for quadratic elements the mid-side nodes of the edges 1-2, 2-3, ... in order.
void writeElements(TextWriter& out, const NodeGrid& grid, int elemType, int elemDegree, long n) {
  out.integer(elementCount(elemType, n));
  out.put('\n');
  for (long j = 0; j < n; ++j) {
    for (long i = 0; i < n; ++i) {
      for (std::vector<GridPoint> nodes : squareElements(elemType, i, j)) {
        const std::size_t corners = nodes.size();
        for (std::size_t k = 0; elemDegree == 2 && k < corners; ++k) {
          nodes.push_back(midpoint(nodes[k], nodes[(k + 1) % corners]));
        }
        for (std::size_t k = 0; k < nodes.size(); ++k) {
          if (k > 0) out.put(' ');
          out.integer(grid.number(nodes[k]));
        }
        out.put('\n');
      }
    }
  }
}

using Fill = std::function<void(TextWriter&)>;

// Writes one file whole, or leaves it as it was.
void writeFile(const fs::path& path, const Fill& fill) {
  TextWriter out(path);
  fill(out);
  out.commit();
}

// A file about to be replaced must be a regular file if it exists: the new file is renamed
// over it, which would put it in place of a device or fail on a folder.
void requireReplaceable(const fs::path& file) {
  if (fs::exists(file) && !fs::is_regular_file(file)) {
    throw std::runtime_error("cannot write " + file.string() +
                             ": it exists and is not a regular file");
  }
}

// Writes the node file, then the element file (one file at a time, so that a stop by a
// signal removes the temporary being written). When the element file fails, the node
// file just written is removed again: no new node file stays without its elements.
void writePair(const fs::path& nodeFile, const Fill& nodes, const fs::path& elementFile,
               const Fill& elements) {
  requireReplaceable(nodeFile);
  requireReplaceable(elementFile);
  writeFile(nodeFile, nodes);
  try {
    writeFile(elementFile, elements);
  } catch (const std::exception& error) {
    std::error_code ignored;
    fs::remove(nodeFile, ignored);
    throw std::runtime_error(std::string(error.what()) + "; the new node file " +
                             nodeFile.string() + " was removed too");
  }
}

// Where `path` leads: the links along it followed, also a last one whose target does not
// exist yet, and "." and ".." taken as the system takes them.
fs::path destination(fs::path path) {
  for (int hops = 0; hops < 40 && fs::is_symlink(path); ++hops) {
    const fs::path target = fs::read_symlink(path);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return fs::weakly_canonical(fs::absolute(path));
}

bool sameFile(const fs::path& first, const fs::path& second) {
  if (fs::exists(first) && fs::exists(second)) return fs::equivalent(first, second);
  return destination(first) == destination(second);
}

}  // namespace

void requireDistinctMeshFiles(const fs::path& nodeFile, const fs::path& elementFile) {
  if (sameFile(nodeFile, elementFile)) {
    throw std::runtime_error(
        "the node file and the element file must differ: " + nodeFile.string() + " and " +
        elementFile.string() + " are one file, so nothing was written");
  }
}

WrittenMesh writeMesh(const fs::path& root, int elemType, int elemDegree, int level) {
  if (findElement(elemType, elemDegree) == nullptr) {
    throw std::invalid_argument("no mesh for element type " + std::to_string(elemType) +
                                ", degree " + std::to_string(elemDegree) +
                                " (type 0 or 1, degree 1 or 2)");
  }
  if (level < 0 || level > maxMeshLevel) {
    throw std::invalid_argument("level " + std::to_string(level) + " is outside 0 .. " +
                                std::to_string(maxMeshLevel));
  }
  const long n = 1L << level;
  const std::string config = configurationName(2, elemType, elemDegree);
  const fs::path dir = root / "MeshData" / ("Dalo" + config) / ("Mesh" + std::to_string(level));
  fs::create_directories(dir);
  const NodeGrid grid(elemType, elemDegree, n);
  const WrittenMesh written{dir / ("Node" + config + ".dat"), dir / ("Element" + config + ".dat"),
                            grid.nodeCount(), elementCount(elemType, n)};
  writePair(
      written.nodeFile, [&](TextWriter& out) { writeNodes(out, grid); }, written.elementFile,
      [&](TextWriter& out) { writeElements(out, grid, elemType, elemDegree, n); });
  return written;
}

WrittenMesh writeMeshFiles(const Eigen::MatrixXd& X, const Eigen::MatrixXi& T,
                           const fs::path& nodeFile, const fs::path& elementFile) {
  requireDistinctMeshFiles(nodeFile, elementFile);
  for (const fs::path& file : {nodeFile, elementFile}) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
  }
  const auto nodes = [&X](TextWriter& out) {
    out.integer(X.rows());
    out.put('\n');
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
      out.integer(i + 1);
      out.put(' ');
      out.real(X(i, 0));
      out.put(' ');
      out.real(X(i, 1));
      out.put('\n');
    }
  };
  const auto elements = [&T](TextWriter& out) {
    out.integer(T.rows());
    out.put('\n');
    for (Eigen::Index e = 0; e < T.rows(); ++e) {
      for (Eigen::Index k = 0; k < T.cols(); ++k) {
        if (k > 0) out.put(' ');
        out.integer(T(e, k) + 1);
      }
      out.put('\n');
    }
  };
  writePair(nodeFile, nodes, elementFile, elements);
  return {nodeFile, elementFile, static_cast<long>(X.rows()), static_cast<long>(T.rows())};
}
