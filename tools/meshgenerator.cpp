#include "meshgenerator.h"

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "element/configname.h"
#include "element/elementcatalogue.h"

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

// Buffered text output of numbers to one file.
class TextWriter {
 public:
  explicit TextWriter(const fs::path& path)
      : path_(path), out_(path, std::ios::binary | std::ios::trunc), buffer_(1 << 20) {
    if (!out_) throw std::runtime_error("cannot write " + path.string());
  }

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

  void close() {
    flush();
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + path_.string());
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
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

  static constexpr std::size_t maxNumberLength = 400;  // any double in fixed notation fits
  fs::path path_;
  std::ofstream out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// "<count>" and then one line "<number> <x> <y>" per node.
void writeNodes(const fs::path& path, const NodeGrid& grid) {
  const long m = grid.halfSteps();
  long count = 0;
  for (long b = 0; b <= m; ++b) {
    for (long a = 0; a <= m; ++a) count += grid.hasNode(a, b) ? 1 : 0;
  }
  TextWriter out(path);
  out.integer(count);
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
  out.close();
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

// "<count>" and then one line of 1-based node numbers per element: the corners,
// then for quadratic elements the mid-side nodes of the edges 1-2, 2-3, ... in order.
void writeElements(const fs::path& path, const NodeGrid& grid, int elemType, int elemDegree,
                   long n) {
  TextWriter out(path);
  out.integer(n * n * (elemType == 1 ? 2 : 1));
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
  out.close();
}

}  // namespace

void writeMesh(const fs::path& root, int elemType, int elemDegree, int level) {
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
  writeNodes(dir / ("Node" + config + ".dat"), grid);
  writeElements(dir / ("Element" + config + ".dat"), grid, elemType, elemDegree, n);
}

void writeMeshFiles(const Eigen::MatrixXd& X, const Eigen::MatrixXi& T, const fs::path& nodeFile,
                    const fs::path& elementFile) {
  for (const fs::path& file : {nodeFile, elementFile}) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
  }
  TextWriter nodes(nodeFile);
  nodes.integer(X.rows());
  nodes.put('\n');
  for (Eigen::Index i = 0; i < X.rows(); ++i) {
    nodes.integer(i + 1);
    nodes.put(' ');
    nodes.real(X(i, 0));
    nodes.put(' ');
    nodes.real(X(i, 1));
    nodes.put('\n');
  }
  nodes.close();
  TextWriter elements(elementFile);
  elements.integer(T.rows());
  elements.put('\n');
  for (Eigen::Index e = 0; e < T.rows(); ++e) {
    for (Eigen::Index k = 0; k < T.cols(); ++k) {
      if (k > 0) elements.put(' ');
      elements.integer(T(e, k) + 1);
    }
    elements.put('\n');
  }
  elements.close();
}
