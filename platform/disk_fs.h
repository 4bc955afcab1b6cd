// The real disk behind the engine's FileSystem.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/text/file_system.h"

namespace tolvane {

// The real disk. Inputs must be regular files, opened without waiting on
// anything else. An output is written to a temporary file beside its path (or
// beside the target of the symbolic link at its path) and renamed over it on
// Commit. On Windows an output is never written through a short (8.3) name
// that belongs to a file with another long name.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override;
  std::optional<FileIdentity> IdentityOf(const std::string& path) override;
  std::string LongName(const std::string& path) override;
};

enum class ReadOutcome { kRead, kMissing, kFailed };

// Reads the whole regular file at `path` into `text`: kMissing when nothing is
// there, kFailed when it is not a regular file, cannot be read, or holds more
// than `limit` bytes.
ReadOutcome ReadSmallFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace tolvane
