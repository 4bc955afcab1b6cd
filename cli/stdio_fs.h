// The standard streams as a FileSystem, for converting a pipe.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "engine/text/text_io.h"

namespace tolvane::cli {

// The path that names standard input (to read) and standard output (to write).
inline constexpr const char* kStdioPath = "-";

// Maps kStdioPath to the given streams; every other path cannot be opened.
// NOTE: output is handed straight to the stream as it is converted, so a run
// that fails part way has already written its first part; the exit status
// tells the pipe's reader.
class StdioFileSystem : public FileSystem {
 public:
  StdioFileSystem(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override;

 private:
  std::FILE* in_;
  std::FILE* out_;
};

}  // namespace tolvane::cli
