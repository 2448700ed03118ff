#pragma once

#include <string>
#include <string_view>

#include "matrixtext.h"

/// A result file that is replaced whole or not at all. The text goes to a temporary
/// file in the same directory, which is renamed over the result by `commit`; until
/// then an existing result stays as it was, and a file left uncommitted (an error or
/// an exception on the way) is removed with its temporary. Every failure throws
/// RunError naming the result file and the system's reason.
class ResultFile : public TextSink {
 public:
  /// Creates the temporary file beside `path`.
  explicit ResultFile(std::string path);
  /// Removes the temporary file unless `commit` has succeeded.
  ~ResultFile() override;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  /// Appends `text` to the file (buffered).
  void write(std::string_view text) override;
  /// Writes out what is buffered, closes the temporary file and renames it to the result.
  void commit();

 private:
  void flush();
  void writeAll(std::string_view text);
  [[noreturn]] void fail(const std::string& action, int error);

  std::string path_;           ///< the result file
  std::string temporaryPath_;  ///< where the text goes until `commit`
  std::string buffer_;         ///< text not yet written to the temporary file
  int descriptor_ = -1;        ///< the open temporary file, or -1
  bool committed_ = false;     ///< the temporary file has become the result
};
