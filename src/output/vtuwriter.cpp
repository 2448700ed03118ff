#include "output/vtuwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runerror.h"
#include "element/elementcatalogue.h"
#include "output/resultfile.h"
#include "output/zlibcompress.h"

namespace {

using Eigen::Index;

// The files declare little-endian data, and the arrays are written as the machine holds
// them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the VTK writer needs a little-endian machine");

// Values are converted into chunks of at most this many bytes, each handed on whole: few
// large writes, and little memory beside the piece's own arrays.
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

// Compressed arrays are cut into blocks of this many bytes, each compressed on its own
// (VTK's reader inflates one block at a time; its own writer takes 32 KiB).
constexpr std::size_t blockBytes = std::size_t{1} << 16;

// Receives the bytes of an array in order, in pieces.
using ByteSink = std::function<void(std::string_view)>;

// How the XML names an array and what it holds.
struct ArrayKind {
  const char* name;
  const char* type;  // VTK's type name
  int components;
};

const ArrayKind pointsArray{"Points", "Float64", 3};
const ArrayKind solutionArray{"U", "Float64", 1};
const ArrayKind gradientArray{"VELOCITY", "Float64", 3};
const ArrayKind connectivityArray{"connectivity", "Int64", 1};
const ArrayKind offsetsArray{"offsets", "Int64", 1};
const ArrayKind typesArray{"types", "UInt8", 1};

// One array of the appended data: its kind, its size in bytes and how to produce its
// bytes, in order.
struct AppendedArray {
  ArrayKind kind;
  std::uint64_t size;
  std::function<void(const ByteSink&)> produce;
};

// Hands `rows` rows of `columns` values of type Out, value(row, column), to `sink` in
// chunks of whole rows.
template <typename Out, typename Value>
void produceRows(Index rows, int columns, const Value& value, const ByteSink& sink) {
  const Index rowsPerChunk =
      std::max<Index>(1, static_cast<Index>(chunkBytes / (sizeof(Out) * columns)));
  std::vector<Out> chunk(static_cast<std::size_t>(std::min(rows, rowsPerChunk) * columns));
  for (Index first = 0; first < rows; first += rowsPerChunk) {
    const Index last = std::min(rows, first + rowsPerChunk);
    Out* out = chunk.data();
    for (Index row = first; row < last; ++row) {
      for (int column = 0; column < columns; ++column) *out++ = value(row, column);
    }
    sink(std::string_view(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<std::size_t>(out - chunk.data()) * sizeof(Out)));
  }
}

// `rows` x `columns` values of type Out as an array of the appended data.
template <typename Out, typename Value>
AppendedArray appended(const ArrayKind& kind, Index rows, int columns, Value value) {
  return {kind, static_cast<std::uint64_t>(rows) * columns * sizeof(Out),
          [rows, columns, value](const ByteSink& sink) {
            produceRows<Out>(rows, columns, value, sink);
          }};
}

// A plane matrix of n x 2 values as 3-component vectors with z = 0.
AppendedArray planeVectors(const ArrayKind& kind, const Eigen::MatrixXd& matrix) {
  return appended<double>(kind, matrix.rows(), 3, [&matrix](Index row, int column) {
    return column < 2 ? matrix(row, column) : 0.0;
  });
}

std::string failure(const std::string& path, const std::string& reason) {
  return "cannot write VTK file " + path + ": " + reason;
}

// The element of the piece, after checking that its arrays fit together and that every
// node number names one of its points: a file VTK cannot read is never written.
const ElementKind& checkedElement(const VtuPiece& piece, const std::string& path) {
  const ElementKind* element = findElement(piece.elemType, piece.elemDegree);
  if (element == nullptr) {
    throw RunError(failure(path, "no VTK cell for element type " + std::to_string(piece.elemType) +
                                     " of degree " + std::to_string(piece.elemDegree)));
  }
  const Index nOfPoints = piece.X.rows();
  const auto mismatch = [&](const std::string& what, Index rows, Index cols, Index wantedCols) {
    if (rows != nOfPoints || cols != wantedCols) {
      throw RunError(failure(path, what + " is " + std::to_string(rows) + " x " +
                                       std::to_string(cols) + ", not " + std::to_string(nOfPoints) +
                                       " x " + std::to_string(wantedCols)));
    }
  };
  mismatch("the point array", piece.X.rows(), piece.X.cols(), 2);
  mismatch("the solution", piece.U.rows(), piece.U.cols(), 1);
  mismatch("the gradient", piece.gradient.rows(), piece.gradient.cols(), 2);
  if (piece.T.cols() != element->nOfNodes) {
    throw RunError(failure(path, "the cells have " + std::to_string(piece.T.cols()) + " nodes, " +
                                     element->label + "s have " +
                                     std::to_string(element->nOfNodes)));
  }
  for (Index column = 0; column < piece.T.cols(); ++column) {
    for (Index cell = 0; cell < piece.T.rows(); ++cell) {
      const double node = piece.T(cell, column);
      if (!(node >= 0 && node < static_cast<double>(nOfPoints)) || node != std::floor(node)) {
        throw RunError(failure(path, "cell " + std::to_string(cell) + " names node " +
                                         std::to_string(node) + " of a piece of " +
                                         std::to_string(nOfPoints) + " points"));
      }
    }
  }
  return *element;
}

// The arrays of a piece in the order of the XML and of the appended data. The local node
// order of the program's elements is VTK's (corners, then the mid-side nodes from the
// side of the first two corners on), so the connectivity is the piece's T as it is, as
// in the legacy VTK file.
std::vector<AppendedArray> pieceArrays(const VtuPiece& piece, const ElementKind& element) {
  const Index nOfCells = piece.T.rows();
  const int nodesPerCell = element.nOfNodes;
  const Eigen::MatrixXd& T = piece.T;
  const Eigen::VectorXd& U = piece.U;
  const auto cellType = static_cast<std::uint8_t>(element.vtkCellType);
  return {
      appended<double>(solutionArray, U.rows(), 1, [&U](Index row, int) { return U(row); }),
      planeVectors(gradientArray, piece.gradient),
      planeVectors(pointsArray, piece.X),
      appended<std::int64_t>(
          connectivityArray, nOfCells, nodesPerCell,
          [&T](Index cell, int node) { return static_cast<std::int64_t>(T(cell, node)); }),
      appended<std::int64_t>(offsetsArray, nOfCells, 1,
                             [nodesPerCell](Index cell, int) {
                               return static_cast<std::int64_t>(cell + 1) * nodesPerCell;
                             }),
      appended<std::uint8_t>(typesArray, nOfCells, 1, [cellType](Index, int) { return cellType; }),
  };
}

void appendUInt64(std::string& bytes, std::uint64_t value) {
  char word[sizeof value];
  std::memcpy(word, &value, sizeof value);
  bytes.append(word, sizeof value);
}

// An array compressed as VTK's zlib compressor does it: the array cut into blocks of
// blockBytes (the last one shorter), each block a zlib stream of its own, after a header
// of UInt64 words: the number of blocks, the block size, the size of a shorter last
// block (0 when the last block is full) and the compressed size of every block.
class CompressedArray {
 public:
  explicit CompressedArray(const AppendedArray& array) {
    pending_.reserve(blockBytes);
    array.produce([this](std::string_view bytes) { add(bytes); });
    if (!pending_.empty()) compressPending();
    appendUInt64(header_, compressedSizes_.size());
    appendUInt64(header_, blockBytes);
    appendUInt64(header_, array.size % blockBytes);
    for (const std::uint64_t size : compressedSizes_) appendUInt64(header_, size);
  }

  std::uint64_t size() const { return header_.size() + blocks_.size(); }
  void writeTo(ResultFile& file) const {
    file.write(header_);
    file.write(blocks_);
  }

 private:
  void add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t taken = std::min(blockBytes - pending_.size(), bytes.size());
      pending_.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if (pending_.size() == blockBytes) compressPending();
    }
  }
  void compressPending() {
    compressedSizes_.push_back(compressWithZlib(pending_, blocks_));
    pending_.clear();
  }

  std::string pending_;  ///< bytes of the block being filled
  std::string header_;
  std::string blocks_;  ///< the compressed blocks, one after the other
  std::vector<std::uint64_t> compressedSizes_;
};

// The XML declaration and the opening tag of a VTK XML file of `type`.
std::string vtkFileElement(const std::string& type, bool compress) {
  std::string text = "<?xml version=\"1.0\"?>\n<VTKFile type=\"" + type +
                     "\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\"";
  if (compress) text += " compressor=\"vtkZLibDataCompressor\"";
  return text + ">\n";
}

// The attributes that name and type an array.
std::string arrayAttributes(const ArrayKind& kind) {
  std::string text = std::string("type=\"") + kind.type + "\" Name=\"" + kind.name + "\"";
  if (kind.components != 1)
    text += " NumberOfComponents=\"" + std::to_string(kind.components) + "\"";
  return text;
}

// The XML of a piece up to the start of the appended data, each array at its offset
// into the appended data.
std::string pieceXml(Index nOfPoints, Index nOfCells, bool compress,
                     const std::vector<AppendedArray>& arrays,
                     const std::vector<std::uint64_t>& offsets) {
  const auto dataArray = [&](std::size_t i) {
    return "        <DataArray " + arrayAttributes(arrays[i].kind) +
           " format=\"appended\" offset=\"" + std::to_string(offsets[i]) + "\"/>\n";
  };
  return vtkFileElement("UnstructuredGrid", compress) + "  <UnstructuredGrid>\n" +
         "    <Piece NumberOfPoints=\"" + std::to_string(nOfPoints) + "\" NumberOfCells=\"" +
         std::to_string(nOfCells) + "\">\n" + "      <PointData Scalars=\"" + solutionArray.name +
         "\" Vectors=\"" + gradientArray.name + "\">\n" + dataArray(0) + dataArray(1) +
         "      </PointData>\n" + "      <Points>\n" + dataArray(2) + "      </Points>\n" +
         "      <Cells>\n" + dataArray(3) + dataArray(4) + dataArray(5) + "      </Cells>\n" +
         "    </Piece>\n" + "  </UnstructuredGrid>\n" + "  <AppendedData encoding=\"raw\">\n   _";
}

const char* const fileEnd = "\n  </AppendedData>\n</VTKFile>\n";

// `text` for an XML attribute value in double quotes.
std::string escapedAttribute(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

bool vtuCompressionIsBuilt() { return zlibIsBuilt(); }

void writeVtuPiece(const VtuPiece& piece, const std::string& path, bool compress) {
  if (compress && !zlibIsBuilt()) {
    throw RunError(failure(path, std::string("this build cannot compress: install the Debian "
                                             "package ") +
                                     zlibPackage + " and build again"));
  }
  const ElementKind& element = checkedElement(piece, path);
  const std::vector<AppendedArray> arrays = pieceArrays(piece, element);

  // Each array of the appended data is its header (the byte count, or the block sizes of
  // a compressed array) and its bytes; its offset counts from the byte after the "_".
  std::vector<CompressedArray> compressed;
  std::vector<std::uint64_t> offsets;
  std::uint64_t offset = 0;
  for (const AppendedArray& array : arrays) {
    offsets.push_back(offset);
    if (compress) {
      compressed.emplace_back(array);
      offset += compressed.back().size();
    } else {
      offset += sizeof(std::uint64_t) + array.size;
    }
  }

  ResultFile file(path);
  file.write(pieceXml(piece.X.rows(), piece.T.rows(), compress, arrays, offsets));
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    if (compress) {
      compressed[i].writeTo(file);
    } else {
      std::string size;
      appendUInt64(size, arrays[i].size);
      file.write(size);
      arrays[i].produce([&file](std::string_view bytes) { file.write(bytes); });
    }
  }
  file.write(fileEnd);
  file.commit();
}

void writePvtu(const std::string& path, const std::vector<std::string>& pieceFileNames) {
  const auto dataArray = [](const ArrayKind& kind) {
    return "      <PDataArray " + arrayAttributes(kind) + "/>\n";
  };
  std::string text = vtkFileElement("PUnstructuredGrid", false) +
                     "  <PUnstructuredGrid GhostLevel=\"0\">\n" + "    <PPointData Scalars=\"" +
                     solutionArray.name + "\" Vectors=\"" + gradientArray.name + "\">\n" +
                     dataArray(solutionArray) + dataArray(gradientArray) + "    </PPointData>\n" +
                     "    <PPoints>\n" + dataArray(pointsArray) + "    </PPoints>\n";
  for (const std::string& name : pieceFileNames) {
    text += "    <Piece Source=\"" + escapedAttribute(name) + "\"/>\n";
  }
  text += "  </PUnstructuredGrid>\n</VTKFile>\n";
  ResultFile file(path);
  file.write(text);
  file.commit();
}
