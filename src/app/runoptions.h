#pragma once

#include <string>
#include <vector>

/// What one run solves and where it reads and writes, as given on the command line.
/// The defaults are the build's run configuration: a run without arguments reads
/// MeshData/ below the working directory and writes its results there.
struct RunOptions {
  int spatialDimension = 2;
  int elemType;             ///< 0 = quadrilateral, 1 = triangle
  int elemDegree;           ///< 1 = linear, 2 = quadratic
  int meshRefinement;       ///< the mesh level H: 2^H element divisions per side
  std::string meshRoot;     ///< folder holding MeshData/; empty: the working directory
  std::string outputRoot;   ///< folder receiving the result folders; empty: the working directory
  std::string nodeFile;     ///< explicit node file (with elementFile), else empty
  std::string elementFile;  ///< explicit element file (with nodeFile), else empty
  std::string resultName;   ///< the name part of the result files; empty: the default
  std::string problem = "model";  ///< a built-in problem's name (problem2D::builtIn)
  std::string problemFile;        ///< a problem file (TOML), else empty
  bool elementGiven = false;      ///< --element was given
  bool degreeGiven = false;       ///< --degree was given
  std::string solver = "ldlt";    ///< ldlt, cholmod or amg
  double tolerance = 1e-10;       ///< amg: relative residual to reach
  int maxIterations = 1000;       ///< amg: iterations allowed
  std::string format = "legacy";  ///< result files: legacy (.vtk and .dat) or vtu (.pvtu)
  bool compress = false;          ///< vtu: pieces compressed with zlib
  bool verbose = false;
  bool errors = false;  ///< print the errors against the exact solution on standard output

  RunOptions();
  /// The name part of the result files: the one given, else the node file's name without
  /// its extension for explicit mesh files, else "Mesh<H>"; followed by "_<problem>" for
  /// a built-in problem other than the model problem.
  std::string resultNamePart() const;
};

/// A command line that cannot be run: the message names the option and what it expects.
struct CommandLineError {
  std::string message;
};

/// Reads the command line. Returns true with `options` filled when the run should go on;
/// false when the command line only asked for help or the version, which has been
/// printed on `out`. Throws CommandLineError on a bad command line.
bool parseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::ostream& out);
