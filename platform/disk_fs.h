// The real disk behind the engine's FileSystem.
#pragma once

#include <memory>
#include <string>

#include "engine/file_system.h"

namespace tolvane {

// The real disk. An output is written to a temporary file beside its path and
// renamed over it on Commit.
class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override;
};

}  // namespace tolvane
