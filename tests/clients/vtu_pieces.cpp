// Writes the mesh and point data of a legacy VTK result file of the solver as a .pvtu of
// two pieces, the way a run on two ranks will: the first half of the elements and the
// second half, each piece with the nodes of its elements only, numbered in the order
// its elements first name them. VTK's reader then checks them against the legacy file
// (check_vtu.py).
//
//   vtu_pieces LEGACY.vtk FOLDER NAME
//
// writes FOLDER/raw/NAME.pvtu with NAME_0.vtu and NAME_1.vtu beside it, and the same
// compressed in FOLDER/zlib/ when the build compresses. Exits 1 with a message on error.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "element/elementcatalogue.h"
#include "output/vtuwriter.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// The rows of a section of the legacy file as a matrix of `columns` columns.
MatrixXd matrixOf(const testsupport::Section& section, Index columns) {
  MatrixXd matrix(static_cast<Index>(section.rows.size()), columns);
  for (Index r = 0; r < matrix.rows(); ++r) {
    const std::vector<double>& row = section.rows[static_cast<std::size_t>(r)];
    if (static_cast<Index>(row.size()) < columns) throw std::runtime_error("a short row");
    for (Index c = 0; c < columns; ++c) matrix(r, c) = row[static_cast<std::size_t>(c)];
  }
  return matrix;
}

struct LegacyResult {
  MatrixXd X, T, gradient;
  VectorXd U;
  const ElementKind* element = nullptr;
};

// The sections the solver's legacy writer writes: POINTS, CELLS (node count, nodes),
// CELL_TYPES (one row), U after LOOKUP_TABLE and the vectors after VECTORS.
LegacyResult readLegacy(const std::string& path) {
  auto sections = testsupport::sectionsOf(testsupport::readFile(path));
  LegacyResult result;
  result.X = matrixOf(sections["POINTS"], 2);
  const MatrixXd cells = matrixOf(sections["CELLS"], 1);
  if (cells.rows() == 0) throw std::runtime_error("no cells");
  const auto nodes = static_cast<Index>(cells(0, 0));
  result.T = matrixOf(sections["CELLS"], nodes + 1).rightCols(nodes);
  const int cellType = static_cast<int>(sections["CELL_TYPES"].rows.at(0).at(0));
  for (const ElementKind& kind : elementCatalogue()) {
    if (kind.vtkCellType == cellType) result.element = &kind;
  }
  if (result.element == nullptr) throw std::runtime_error("an unknown cell type");
  result.U = matrixOf(sections["LOOKUP_TABLE"], 1).col(0);
  result.gradient = matrixOf(sections["VECTORS"], 2);
  return result;
}

// The elements [first, last) of `mesh` as a piece of its own, written to `path`.
void writeHalf(const LegacyResult& mesh, Index first, Index last, const std::string& path,
               bool compress) {
  std::vector<Index> local(static_cast<std::size_t>(mesh.X.rows()), -1);
  std::vector<Index> global;
  MatrixXd T(last - first, mesh.T.cols());
  for (Index e = first; e < last; ++e) {
    for (Index a = 0; a < mesh.T.cols(); ++a) {
      const auto node = static_cast<std::size_t>(mesh.T(e, a));
      if (local[node] < 0) {
        local[node] = static_cast<Index>(global.size());
        global.push_back(static_cast<Index>(node));
      }
      T(e - first, a) = static_cast<double>(local[node]);
    }
  }
  const auto n = static_cast<Index>(global.size());
  MatrixXd X(n, 2), gradient(n, 2);
  VectorXd U(n);
  for (Index i = 0; i < n; ++i) {
    X.row(i) = mesh.X.row(global[static_cast<std::size_t>(i)]);
    gradient.row(i) = mesh.gradient.row(global[static_cast<std::size_t>(i)]);
    U(i) = mesh.U(global[static_cast<std::size_t>(i)]);
  }
  writeVtuPiece({X, T, mesh.element->elementType, mesh.element->elementDegree, U, gradient}, path,
                compress);
}

void writePieces(const LegacyResult& mesh, const fs::path& folder, const std::string& name,
                 bool compress) {
  fs::create_directories(folder);
  const Index half = mesh.T.rows() / 2;
  const std::vector<std::string> pieces = {name + "_0.vtu", name + "_1.vtu"};
  writeHalf(mesh, 0, half, (folder / pieces[0]).string(), compress);
  writeHalf(mesh, half, mesh.T.rows(), (folder / pieces[1]).string(), compress);
  writePvtu((folder / (name + ".pvtu")).string(), pieces);
  std::cout << (folder / (name + ".pvtu")).string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vtu_pieces LEGACY.vtk FOLDER NAME\n";
    return 2;
  }
  try {
    const LegacyResult mesh = readLegacy(argv[1]);
    writePieces(mesh, fs::path(argv[2]) / "raw", argv[3], false);
    if (vtuCompressionIsBuilt()) writePieces(mesh, fs::path(argv[2]) / "zlib", argv[3], true);
  } catch (const std::exception& error) {
    std::cerr << "vtu_pieces: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
