#include "cli/stdio_fs.h"

namespace tolvane::cli {
namespace {

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::FILE* in) : in_(in) {}
  std::ptrdiff_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::fread(buffer, 1, size, in_);
    if (n == 0 && std::ferror(in_)) return -1;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::FILE* in_;
};

class StreamOutput : public OutputFile {
 public:
  explicit StreamOutput(std::FILE* out) : out_(out) {}
  bool Write(const char* data, std::size_t size) override {
    return std::fwrite(data, 1, size, out_) == size;
  }
  bool Commit() override { return std::fflush(out_) == 0 && !std::ferror(out_); }

 private:
  std::FILE* out_;
};

}  // namespace

std::unique_ptr<ByteSource> StdioFileSystem::OpenForReading(const std::string& path) {
  if (path != kStdioPath) return nullptr;
  return std::make_unique<StreamSource>(in_);
}

std::unique_ptr<OutputFile> StdioFileSystem::CreateOutput(const std::string& path) {
  if (path != kStdioPath) return nullptr;
  return std::make_unique<StreamOutput>(out_);
}

}  // namespace tolvane::cli
