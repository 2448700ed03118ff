// The VTK XML writer: the text and the appended bytes of a piece, byte for byte, the cells
// of every element, the zlib blocks of compressed pieces against the raw bytes, the .pvtu
// that gathers the pieces, and files that are not written: a missing folder, a piece
// whose arrays do not fit together, compression in a build without zlib.
//
// The same tests run a second time against the writer as a build without zlib has it
// (the test program WithoutZlib.*): there the compressed pieces are refused.

#include <gtest/gtest.h>

#if POISSON_TEST_HAS_ZLIB
#include <zlib.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/runerror.h"
#include "largerun.h"
#include "output/vtuwriter.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Eigen::MatrixXd;
using Eigen::VectorXd;
using largerun::entriesOf;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::WorkingDirectory;
using testsupport::writeFile;

// Little-endian bytes written out value by value, independently of the writer.
struct Bytes {
  std::string bytes;
  Bytes& u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return *this;
  }
  Bytes& i64(std::int64_t value) { return u64(static_cast<std::uint64_t>(value)); }
  Bytes& f64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u64(bits);
  }
  Bytes& u8(unsigned value) {
    bytes += static_cast<char>(value);
    return *this;
  }
};

std::uint64_t readU64(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// A written piece split into its XML (up to and with the "_" that starts the appended
// data), the appended bytes, and the offsets of its arrays in the order of the XML.
struct PieceFile {
  std::string xml;
  std::string appended;
  std::vector<std::size_t> offsets;
};

// The values of the offset="..." attributes of an XML text, in order.
std::vector<std::string> offsetValues(const std::string& xml) {
  const std::string key = "offset=\"";
  std::vector<std::string> values;
  for (std::size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
    const std::size_t first = at + key.size();
    values.push_back(xml.substr(first, xml.find('"', first) - first));
  }
  return values;
}

// The XML text with every offset="..." attribute taken out.
std::string withoutOffsets(std::string xml) {
  const std::string key = "offset=\"";
  for (std::size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at)) {
    xml.erase(at, xml.find('"', at + key.size()) + 1 - at);
  }
  return xml;
}

PieceFile pieceFile(const fs::path& path) {
  const std::string text = readFile(path);
  const std::string marker = "<AppendedData encoding=\"raw\">\n   _";
  const std::string end = "\n  </AppendedData>\n</VTKFile>\n";
  PieceFile file;
  const std::size_t start = text.find(marker);
  EXPECT_NE(start, std::string::npos) << "no appended data in " << path;
  EXPECT_GE(text.size(), start + marker.size() + end.size());
  if (start == std::string::npos || text.size() < start + marker.size() + end.size()) return file;
  file.xml = text.substr(0, start + marker.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  file.appended = text.substr(file.xml.size(), text.size() - file.xml.size() - end.size());
  for (const std::string& value : offsetValues(file.xml))
    file.offsets.push_back(std::stoull(value));
  return file;
}

// The bytes of array `i` of a raw piece, after its byte count.
std::string rawArray(const PieceFile& file, std::size_t i) {
  const std::uint64_t size = readU64(file.appended, file.offsets.at(i));
  return file.appended.substr(file.offsets[i] + 8, size);
}

// Two triangles on the unit square, the solution and gradient unlike the coordinates.
struct TwoTriangles {
  MatrixXd X = (MatrixXd(4, 2) << 0, 0, 1, 0, 1, 1, 0, 1).finished();
  MatrixXd T = (MatrixXd(2, 3) << 0, 1, 2, 0, 2, 3).finished();
  VectorXd U = (VectorXd(4) << 0.5, 1.5, 2.5, 3.5).finished();
  MatrixXd gradient = (MatrixXd(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8).finished();
  VtuPiece piece() const { return {X, T, 1, 1, U, gradient}; }
};

class VtuFolder : public ::testing::Test {
 protected:
  VtuFolder() : cwd_(scratch_.path()) { fs::create_directories("results"); }
  ScratchDir scratch_;
  WorkingDirectory cwd_;
};

TEST_F(VtuFolder, RawPieceHasTheHeaderAndTheBytesOfEveryArray) {
  const TwoTriangles mesh;
  writeVtuPiece(mesh.piece(), "results/piece.vtu", false);
  const PieceFile file = pieceFile("results/piece.vtu");

  // Each array is its byte count and its values; the offsets count from after the "_".
  EXPECT_EQ(file.xml,
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
            "header_type=\"UInt64\">\n"
            "  <UnstructuredGrid>\n"
            "    <Piece NumberOfPoints=\"4\" NumberOfCells=\"2\">\n"
            "      <PointData Scalars=\"U\" Vectors=\"VELOCITY\">\n"
            "        <DataArray type=\"Float64\" Name=\"U\" format=\"appended\" offset=\"0\"/>\n"
            "        <DataArray type=\"Float64\" Name=\"VELOCITY\" NumberOfComponents=\"3\" "
            "format=\"appended\" offset=\"40\"/>\n"
            "      </PointData>\n"
            "      <Points>\n"
            "        <DataArray type=\"Float64\" Name=\"Points\" NumberOfComponents=\"3\" "
            "format=\"appended\" offset=\"144\"/>\n"
            "      </Points>\n"
            "      <Cells>\n"
            "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"appended\" "
            "offset=\"248\"/>\n"
            "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"appended\" "
            "offset=\"304\"/>\n"
            "        <DataArray type=\"UInt8\" Name=\"types\" format=\"appended\" "
            "offset=\"328\"/>\n"
            "      </Cells>\n"
            "    </Piece>\n"
            "  </UnstructuredGrid>\n"
            "  <AppendedData encoding=\"raw\">\n"
            "   _");
  Bytes expected;
  expected.u64(32).f64(0.5).f64(1.5).f64(2.5).f64(3.5);
  expected.u64(96);
  for (const double v : {1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0}) expected.f64(v);
  expected.u64(96);
  for (const double v : {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) expected.f64(v);
  expected.u64(48).i64(0).i64(1).i64(2).i64(0).i64(2).i64(3);
  expected.u64(16).i64(3).i64(6);
  expected.u64(2).u8(5).u8(5);
  ASSERT_EQ(expected.bytes.size(), 338u);
  EXPECT_EQ(file.appended, expected.bytes);
}

// The cells of every element, with the VTK cell type written out here rather than taken
// from the program's catalogue. The node numbers are a permutation of the points, so a
// reordering of the nodes would show.
struct CellCase {
  int elemType;
  int elemDegree;
  int nodes;
  unsigned vtkType;
};
const CellCase cellCases[] = {
    {1, 1, 3, 5},   // 3-node triangle: VTK_TRIANGLE
    {1, 2, 6, 22},  // 6-node triangle: VTK_QUADRATIC_TRIANGLE
    {0, 1, 4, 9},   // 4-node quadrilateral: VTK_QUAD
    {0, 2, 8, 23},  // 8-node quadrilateral: VTK_QUADRATIC_QUAD
};

TEST_F(VtuFolder, EveryElementIsOneCellOfItsVtkTypeWithTheNodesInTheProgramsOrder) {
  for (const CellCase& c : cellCases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes");
    const int n = c.nodes;
    MatrixXd X(n, 2), T(2, n), gradient = MatrixXd::Zero(n, 2);
    const VectorXd U = VectorXd::LinSpaced(n, 1, n);
    for (int a = 0; a < n; ++a) {
      X.row(a) << a, 0.5 * a;
      T(0, a) = (a + 2) % n;
      T(1, a) = n - 1 - a;
    }
    writeVtuPiece({X, T, c.elemType, c.elemDegree, U, gradient}, "results/cell.vtu", false);
    const PieceFile file = pieceFile("results/cell.vtu");
    EXPECT_NE(
        file.xml.find("<Piece NumberOfPoints=\"" + std::to_string(n) + "\" NumberOfCells=\"2\">"),
        std::string::npos);
    ASSERT_EQ(file.offsets.size(), 6u);
    Bytes connectivity, offsets, types;
    for (int cell = 0; cell < 2; ++cell) {
      for (int a = 0; a < n; ++a) connectivity.i64(static_cast<std::int64_t>(T(cell, a)));
      offsets.i64((cell + 1) * n);
      types.u8(c.vtkType);
    }
    EXPECT_EQ(rawArray(file, 3), connectivity.bytes);
    EXPECT_EQ(rawArray(file, 4), offsets.bytes);
    EXPECT_EQ(rawArray(file, 5), types.bytes);
  }
}

// The bytes of a zlib stream inflated.
std::string inflated(const std::string& block, std::uint64_t size) {
#if POISSON_TEST_HAS_ZLIB
  std::string bytes(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  const int status = uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length,
                                reinterpret_cast<const Bytef*>(block.data()), block.size());
  EXPECT_EQ(status, Z_OK);
  EXPECT_EQ(length, size);
  return bytes;
#else
  (void)block;
  (void)size;
  ADD_FAILURE() << "the test program has no zlib to inflate with";
  return {};
#endif
}

// A strip of 2 x 4096 points and 8190 triangles: the solution and the points fill whole
// blocks of 32 or 64 KiB, the cells end in a shorter block.
struct Strip {
  static constexpr int columns = 4096;
  MatrixXd X = MatrixXd(2 * columns, 2);
  MatrixXd T = MatrixXd(2 * (columns - 1), 3);
  VectorXd U = VectorXd(2 * columns);
  MatrixXd gradient = MatrixXd(2 * columns, 2);
  Strip() {
    for (int i = 0; i < 2 * columns; ++i) {
      X.row(i) << i % columns, i / columns;
      U(i) = std::sin(0.01 * i);
      gradient.row(i) << std::cos(0.02 * i), i;
    }
    for (int i = 0; i + 1 < columns; ++i) {
      T.row(2 * i) << i, i + 1, columns + i + 1;
      T.row(2 * i + 1) << i, columns + i + 1, columns + i;
    }
  }
  VtuPiece piece() const { return {X, T, 1, 1, U, gradient}; }
};

TEST_F(VtuFolder, CompressedPieceInflatesBlockByBlockToTheRawBytes) {
  if (!vtuCompressionIsBuilt()) GTEST_SKIP() << "this build writes no compressed files";
  const Strip strip;
  writeVtuPiece(strip.piece(), "results/raw.vtu", false);
  writeVtuPiece(strip.piece(), "results/zlib.vtu", true);
  const PieceFile raw = pieceFile("results/raw.vtu");
  const PieceFile zlib = pieceFile("results/zlib.vtu");

  // The same XML but for the compressor and the offsets.
  std::string expectedXml = withoutOffsets(raw.xml);
  const std::string headerType = "header_type=\"UInt64\"";
  expectedXml.insert(expectedXml.find(headerType) + headerType.size(),
                     " compressor=\"vtkZLibDataCompressor\"");
  EXPECT_EQ(withoutOffsets(zlib.xml), expectedXml);
  ASSERT_EQ(zlib.offsets.size(), 6u);
  std::vector<std::size_t> ends(zlib.offsets.begin() + 1, zlib.offsets.end());
  ends.push_back(zlib.appended.size());
  bool partialLastBlock = false, fullLastBlock = false;
  for (std::size_t i = 0; i < zlib.offsets.size(); ++i) {
    SCOPED_TRACE("array " + std::to_string(i));
    const std::string bytes = rawArray(raw, i);
    // Header: blocks, block size, size of a shorter last block (else 0), compressed sizes.
    std::size_t at = zlib.offsets[i];
    const std::uint64_t blocks = readU64(zlib.appended, at);
    const std::uint64_t blockSize = readU64(zlib.appended, at + 8);
    const std::uint64_t lastSize = readU64(zlib.appended, at + 16);
    EXPECT_GE(blockSize, 32768u);
    ASSERT_EQ(blocks, (bytes.size() + blockSize - 1) / blockSize);
    EXPECT_EQ(lastSize, bytes.size() % blockSize);
    (lastSize != 0 ? partialLastBlock : fullLastBlock) = true;
    std::size_t data = at + 24 + 8 * blocks;
    std::string inflatedBytes;
    for (std::uint64_t b = 0; b < blocks; ++b) {
      const std::uint64_t compressedSize = readU64(zlib.appended, at + 24 + 8 * b);
      const std::uint64_t size = b + 1 == blocks && lastSize != 0 ? lastSize : blockSize;
      inflatedBytes += inflated(zlib.appended.substr(data, compressedSize), size);
      data += compressedSize;
    }
    EXPECT_EQ(data, ends[i]) << "the blocks end where the next array starts";
    EXPECT_TRUE(inflatedBytes == bytes) << "the inflated blocks are the raw bytes";
  }
  EXPECT_TRUE(partialLastBlock && fullLastBlock) << "both kinds of last block are written";
}

TEST_F(VtuFolder, PvtuNamesTheArraysAndEveryPiece) {
  writePvtu("results/run.pvtu", {"run_0.vtu", "run&1.vtu"});
  EXPECT_EQ(readFile("results/run.pvtu"),
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"PUnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
            "header_type=\"UInt64\">\n"
            "  <PUnstructuredGrid GhostLevel=\"0\">\n"
            "    <PPointData Scalars=\"U\" Vectors=\"VELOCITY\">\n"
            "      <PDataArray type=\"Float64\" Name=\"U\"/>\n"
            "      <PDataArray type=\"Float64\" Name=\"VELOCITY\" NumberOfComponents=\"3\"/>\n"
            "    </PPointData>\n"
            "    <PPoints>\n"
            "      <PDataArray type=\"Float64\" Name=\"Points\" NumberOfComponents=\"3\"/>\n"
            "    </PPoints>\n"
            "    <Piece Source=\"run_0.vtu\"/>\n"
            "    <Piece Source=\"run&amp;1.vtu\"/>\n"
            "  </PUnstructuredGrid>\n"
            "</VTKFile>\n");
}

TEST_F(VtuFolder, WritesIntoAMissingFolderFailAndLeaveNoFile) {
  const TwoTriangles mesh;
  for (const bool compress : {false, true}) {
    EXPECT_THROW(writeVtuPiece(mesh.piece(), "results/missing/piece.vtu", compress), RunError);
  }
  EXPECT_THROW(writePvtu("results/missing/run.pvtu", {"run_0.vtu"}), RunError);
  try {
    writeVtuPiece(mesh.piece(), "results/missing/piece.vtu", false);
  } catch (const RunError& error) {
    EXPECT_NE(std::string(error.what()).find("results/missing/piece.vtu"), std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(entriesOf("results").empty());
}

// A piece whose arrays do not fit together is refused before the file is touched: the
// file written before stays as it was, and no temporary is left.
TEST_F(VtuFolder, PieceThatDoesNotFitTogetherIsRefusedAndTheOlderFileKept) {
  const TwoTriangles good;
  writeVtuPiece(good.piece(), "results/piece.vtu", false);
  const std::string before = readFile("results/piece.vtu");
  struct BadCase {
    const char* what;
    void (*spoil)(TwoTriangles&);
    int elemType;
  };
  const BadCase cases[] = {
      {"node number past the points", [](TwoTriangles& m) { m.T(1, 2) = 4; }, 1},
      {"negative node number", [](TwoTriangles& m) { m.T(0, 0) = -1; }, 1},
      {"fractional node number", [](TwoTriangles& m) { m.T(0, 1) = 1.5; }, 1},
      {"cells of another element", [](TwoTriangles&) {}, 0},
      {"solution of another size", [](TwoTriangles& m) { m.U.resize(3); }, 1},
      {"gradient of another size", [](TwoTriangles& m) { m.gradient.resize(4, 3); }, 1},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    TwoTriangles bad;
    c.spoil(bad);
    EXPECT_THROW(writeVtuPiece({bad.X, bad.T, c.elemType, 1, bad.U, bad.gradient},
                               "results/piece.vtu", false),
                 RunError);
    EXPECT_EQ(readFile("results/piece.vtu"), before);
  }
  EXPECT_EQ(entriesOf("results"), std::vector<std::string>{"piece.vtu"});
}

TEST_F(VtuFolder, WithoutZlibACompressedPieceIsRefusedNamingThePackage) {
  if (vtuCompressionIsBuilt()) GTEST_SKIP() << "this build compresses";
  const TwoTriangles mesh;
  try {
    writeVtuPiece(mesh.piece(), "results/piece.vtu", true);
    FAIL() << "a compressed piece was written without zlib";
  } catch (const RunError& error) {
    EXPECT_NE(std::string(error.what()).find("zlib1g-dev"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(entriesOf("results").empty());
}

}  // namespace
