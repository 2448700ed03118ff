#include "mesh/mesh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/runerror.h"
#include "element/configname.h"
#include "element/elementcatalogue.h"
#include "mesh/meshboundary.h"
#include "mesh/meshconformity.h"

namespace {

using Eigen::MatrixXd;

// The longest line a mesh file is taken to need, its line end included. The first
// line must fit in it, and a whole file may hold this much per line of its count
// (and its first line): enough for any spelling of the numbers with room to spare,
// while a file far larger than its count can hold is refused before it is read.
constexpr std::size_t maxLineLength = 1024;

// An open file descriptor, closed with its owner.
struct Descriptor {
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The text of one mesh file, handed out line by line: the first line when the file is
// opened, the rest once the count on it is known. Line ends are "\n" or "\r\n";
// errors name the file and the line last handed out.
class MeshFile {
 public:
  /// Opens the file and reads its first line. A file that cannot be opened is reported
  /// on standard output and stops the run; so does anything that is not a regular file.
  explicit MeshFile(const std::string& path);
  /// Reads the rest of the file, whose first line announced `count` lines of `what`;
  /// stops the run when the file is larger than maxLineLength bytes for each of them.
  void readFollowingLines(int count, const std::string& what);
  /// The next line without its line end; false at the end of the text read so far.
  bool nextLine(std::string_view& line);
  /// Number of lines not handed out yet (a last line without line end counts).
  long linesLeft() const;
  int lineNumber() const { return lineNumber_; }
  /// Stops the run with "<file>:<line>: <what>".
  [[noreturn]] void failAtLine(const std::string& what) const;
  /// Stops the run with "<file>: <what>".
  [[noreturn]] void fail(const std::string& what) const;

 private:
  [[noreturn]] void failToOpen();
  void requireRegularFile();
  bool readUpTo(std::size_t limit);

  std::string path_;
  Descriptor file_;
  std::string text_;
  std::size_t position_ = 0;
  int lineNumber_ = 0;
};

// A FIFO without a writer would block a plain open; a non-blocking open returns at
// once, and the check of the file kind refuses it before anything is read.
MeshFile::MeshFile(const std::string& path) : path_(path) {
  file_.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file_.fd < 0) failToOpen();
  requireRegularFile();
  const bool ended = readUpTo(maxLineLength);
  if (!ended && text_.find('\n') == std::string::npos) {
    fail("line 1 is longer than " + std::to_string(maxLineLength) + " characters");
  }
}

void MeshFile::failToOpen() {
  std::cout << "File not found. Please try again \n";
  throw RunError(path_ + ": cannot open the mesh file");
}

// A directory is a file that cannot be opened for reading, as before; devices, FIFOs
// and sockets could be read without end and are refused by their kind.
void MeshFile::requireRegularFile() {
  struct stat status {};
  if (::fstat(file_.fd, &status) != 0) failToOpen();
  const mode_t kind = status.st_mode & S_IFMT;
  if (kind == S_IFREG) return;
  if (kind == S_IFDIR) failToOpen();
  const char* name = kind == S_IFCHR    ? "a character device"
                     : kind == S_IFBLK  ? "a block device"
                     : kind == S_IFIFO  ? "a FIFO"
                     : kind == S_IFSOCK ? "a socket"
                                        : "of an unknown kind";
  fail(std::string("not a regular file but ") + name + "; a mesh file must be a regular file");
}

// Appends to the text until it holds `limit` bytes or the file ends; true at the end.
bool MeshFile::readUpTo(std::size_t limit) {
  while (text_.size() < limit) {
    const std::size_t wanted = std::min<std::size_t>(limit - text_.size(), 1 << 16);
    const std::size_t old = text_.size();
    text_.resize(old + wanted);
    const ssize_t got = ::read(file_.fd, text_.data() + old, wanted);
    text_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) return true;
    if (got < 0 && errno != EINTR)
      fail(std::string("cannot read the file: ") + std::strerror(errno));
  }
  return false;
}

void MeshFile::readFollowingLines(int count, const std::string& what) {
  const std::uint64_t allowed = (static_cast<std::uint64_t>(count) + 1) * maxLineLength;
  struct stat status {};
  if (::fstat(file_.fd, &status) == 0) {
    text_.reserve(std::min(static_cast<std::uint64_t>(status.st_size), allowed));
  }
  // One byte past the allowance tells a file that is too large, even one still growing.
  if (!readUpTo(allowed + 1)) {
    fail("the file is larger than line 1's count of " + std::to_string(count) + " " + what +
         " can justify: at most " + std::to_string(allowed) + " bytes (" +
         std::to_string(maxLineLength) + " for each line of the count and for line 1)");
  }
}

bool MeshFile::nextLine(std::string_view& line) {
  if (position_ >= text_.size()) return false;
  const char* begin = text_.data() + position_;
  const std::size_t rest = text_.size() - position_;
  const void* end = std::memchr(begin, '\n', rest);
  const std::size_t length = end ? static_cast<const char*>(end) - begin : rest;
  position_ += end ? length + 1 : length;
  line = std::string_view(begin, length);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++lineNumber_;
  return true;
}

long MeshFile::linesLeft() const {
  if (position_ >= text_.size()) return 0;
  const long lineEnds = std::count(text_.begin() + position_, text_.end(), '\n');
  return lineEnds + (text_.back() == '\n' ? 0 : 1);
}

void MeshFile::failAtLine(const std::string& what) const {
  throw RunError(path_ + ":" + std::to_string(lineNumber_) + ": " + what);
}

void MeshFile::fail(const std::string& what) const { throw RunError(path_ + ": " + what); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits the next white-space separated field off the front of `line`; empty when
// the line has no field left.
std::string_view nextField(std::string_view& line) {
  std::size_t begin = 0;
  while (begin < line.size() && isBlank(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !isBlank(line[end])) ++end;
  const std::string_view field = line.substr(begin, end - begin);
  line.remove_prefix(end);
  return field;
}

// A leading '+' is accepted like a '-', as stream input does.
std::string_view withoutPlus(std::string_view field) {
  if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
  return field;
}

// True when the whole field is a decimal integer that fits an int.
bool parseInteger(std::string_view field, int& value) {
  field = withoutPlus(field);
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  return error == std::errc() && stop == end && !field.empty();
}

// True when the whole field is a finite real in decimal or exponent notation.
bool parseReal(std::string_view field, double& value) {
  field = withoutPlus(field);
  const char* end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  return error == std::errc() && stop == end && !field.empty() && std::isfinite(value);
}

// The count on the first line of a mesh file: a positive integer, with at least
// that many lines after it, and no more text than that many lines can justify.
// Checking the lines first keeps a huge count from allocating room for lines the
// file does not have.
int readCount(MeshFile& file, const std::string& what) {
  std::string_view line;
  int count = 0;
  if (!file.nextLine(line)) file.fail("the file is empty; expected the number of " + what);
  if (!parseInteger(nextField(line), count) || count <= 0) {
    file.failAtLine("expected the number of " + what + ", a positive integer");
  }
  file.readFollowingLines(count, what);
  const long linesLeft = file.linesLeft();
  if (linesLeft < count) {
    file.fail("line 1 announces " + std::to_string(count) + " " + what + " but only " +
              std::to_string(linesLeft) + " lines follow");
  }
  return count;
}

// Rows (x, y) of the node lines "<node number> <x> <y>"; the node number is not used.
MatrixXd readNodes(MeshFile& file) {
  const int nOfNodes = readCount(file, "nodes");
  MatrixXd X(nOfNodes, 2);
  std::string_view line;
  for (int i = 0; i < nOfNodes; ++i) {
    file.nextLine(line);
    int number = 0;
    double x = 0.0;
    double y = 0.0;
    if (!parseInteger(nextField(line), number) || !parseReal(nextField(line), x) ||
        !parseReal(nextField(line), y)) {
      file.failAtLine("expected node number, x and y (an integer and two finite numbers)");
    }
    X(i, 0) = x;
    X(i, 1) = y;
  }
  return X;
}

// Rows of 0-based node indices from element lines of 1-based node numbers.
MatrixXd readElements(MeshFile& file, int nodesPerLine, int nOfNodes) {
  const int nOfElements = readCount(file, "elements");
  MatrixXd T(nOfElements, nodesPerLine);
  const std::string range =
      " is outside 1 .. " + std::to_string(nOfNodes) + " (the nodes of the node file)";
  std::string_view line;
  for (int e = 0; e < nOfElements; ++e) {
    file.nextLine(line);
    for (int k = 0; k < nodesPerLine; ++k) {
      int number = 0;
      if (!parseInteger(nextField(line), number)) {
        file.failAtLine("expected " + std::to_string(nodesPerLine) + " node numbers");
      }
      if (number < 1 || number > nOfNodes) {
        file.failAtLine("node number " + std::to_string(number) + range);
      }
      T(e, k) = number - 1;
    }
  }
  return T;
}

// The element rule must be one of the supported plane elements of these codes.
void requireMeshElement(int elemType, int elemDegree, const GaussQuadrature& gaussElem) {
  const ElementKind* element = findElement(elemType, elemDegree);
  if (element == nullptr || gaussElem.nOfNodes != element->nOfNodes) {
    throw RunError("no mesh for element type " + std::to_string(elemType) + ", degree " +
                   std::to_string(elemDegree) + " with a " + std::to_string(gaussElem.nOfNodes) +
                   "-node element rule");
  }
}

// Only two-dimensional meshes of the four supported elements can be read.
void requireReadableMesh(int NSD, int elemType, int elemDegree, const GaussQuadrature& gaussElem) {
  if (NSD == 1) std::cout << "1D not available, the code is implemented for 2D problems only\n";
  if (NSD == 3) std::cout << "3D not available, the code is implemented for 2D problems only.\n";
  if (NSD != 2) {
    throw RunError("no mesh for spatial dimension " + std::to_string(NSD) +
                   ": meshes are two-dimensional");
  }
  requireMeshElement(elemType, elemDegree, gaussElem);
}

}  // namespace

Mesh Mesh::loadMeshData(const int& NSD, const int& elemType, const int& elemDegree, const int& H,
                        const GaussQuadrature& gaussElem) const {
  requireReadableMesh(NSD, elemType, elemDegree, gaussElem);
  const std::string configName = configurationName(NSD, elemType, elemDegree);
  return loadMeshData(meshFilePath("", "Node", configName, H),
                      meshFilePath("", "Element", configName, H), H, gaussElem);
}

Mesh Mesh::loadMeshData(const std::string& nodePath, const std::string& elementPath, const int& H,
                        const GaussQuadrature& gaussElem) const {
  requireMeshElement(gaussElem.elementType, gaussElem.elementDegree, gaussElem);
  Mesh mesh = readMeshFiles(nodePath, elementPath, gaussElem.nOfNodes);
  const MeshFileNames files{nodePath, elementPath};
  checkUnitSquareMesh(mesh, gaussElem, files);
  mesh.meshRefinement = H;
  return mesh;
}

Mesh readMeshFiles(const std::string& nodeFileName, const std::string& elemFileName,
                   int nodesPerElement) {
  Mesh mesh;
  {
    MeshFile nodeFile(nodeFileName);
    mesh.X = readNodes(nodeFile);
    mesh.nOfNodes = static_cast<int>(mesh.X.rows());
  }
  MeshFile elementFile(elemFileName);
  mesh.T = readElements(elementFile, nodesPerElement, mesh.nOfNodes);
  mesh.nOfElements = static_cast<int>(mesh.T.rows());
  return mesh;
}

int nodesPerElementLine(const std::string& elemFileName) {
  std::ifstream file(elemFileName);
  std::string countLine, firstElement;
  if (!std::getline(file, countLine) || !std::getline(file, firstElement)) return 0;
  std::istringstream fields(firstElement);
  int count = 0;
  for (std::string field; fields >> field;) ++count;
  return count;
}
