#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "output/matrixtext.h"

/// A result file that is replaced whole or not at all. The text goes to a temporary
/// file in the same directory, which takes the result's name by `commit` (an older
/// result's name is swapped with it, and the older text then removed); until then an
/// existing result stays as it was, and a file left uncommitted (an error or
/// an exception on the way) is removed with its temporary. Every failure throws
/// RunError naming the result file and the system's reason.
///
/// The temporary is a new file created under a hidden name that no other file has:
/// ".<result name>.<unpredictable suffix>.tmp". A name that exists already (a file
/// left by a killed run, or a link planted there) is never opened: another suffix is
/// drawn. The temporary gets the mode a plain new file would get (0666 less the umask).
/// A run stopped by SIGINT or SIGTERM while a file is written removes its temporary and
/// then ends as the signal ends a process (status 128 + n in a shell).
class ResultFile : public TextSink {
 public:
  /// Draws the piece that makes a temporary name unique.
  using SuffixSource = std::function<std::string()>;

  /// Creates the temporary file beside `path`, with suffixes drawn from `suffixes`
  /// (by default random ones).
  explicit ResultFile(std::string path, const SuffixSource& suffixes = randomSuffix);
  /// Chooses the constructor of a scratch file.
  struct Scratch {};
  /// A scratch file for text to be appended to the result `path` later (`append`), never
  /// committed itself: a file without a name in the result's folder where the file system
  /// has them (so that not even SIGKILL leaves it behind), else a temporary as above.
  ResultFile(std::string path, Scratch);
  /// Removes the temporary file unless `commit` has succeeded.
  ~ResultFile() override;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  /// Appends `text` to the file (buffered).
  void write(std::string_view text) override;
  /// Appends everything written to `part` so far, a file never committed that holds a
  /// section written ahead: the section then follows the text written to this file before.
  void append(ResultFile& part);
  /// Writes out what is buffered, closes the temporary file and gives it the result's name.
  void commit();

  /// Twelve random letters and digits from the system's random source.
  static std::string randomSuffix();

 private:
  void createTemporary(const SuffixSource& suffixes);
  bool exchangeWithOlderResult();
  void flush();
  void writeAll(std::string_view text);
  [[noreturn]] void fail(const std::string& action, int error);

  std::string path_;           ///< the result file
  std::string temporaryPath_;  ///< where the text goes until `commit`
  std::string buffer_;         ///< text not yet written to the temporary file
  int descriptor_ = -1;        ///< the open temporary file, or -1
  int pendingSlot_ = -1;       ///< where the stop signals' handler finds the temporary, or -1
  bool committed_ = false;     ///< the temporary file has become the result
};
