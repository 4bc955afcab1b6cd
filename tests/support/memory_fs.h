// An in-memory FileSystem for tests, with faults to inject.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/text/text_io.h"
#include "tests/support/byte_streams.h"

namespace tolvane::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // The files that exist, by path.
  std::map<std::string, std::string> files;
  // Paths that exist but cannot be opened for reading.
  std::set<std::string> unreadable;
  // Paths whose output cannot be created.
  std::set<std::string> uncreatable;
  // Reads of this path fail once this many bytes have been read.
  std::map<std::string, std::size_t> read_fails_after;
  // Writes to this path fail once this many bytes have been written.
  std::map<std::string, std::size_t> write_fails_after;
  // Commit of this path fails.
  std::set<std::string> commit_fails;
  // This path reports that it changed while it was read.
  std::set<std::string> changed_while_read;
  // Reading this path runs out of memory (throws std::bad_alloc).
  std::set<std::string> out_of_memory;
  // Paths that reach the file at another path, as a symbolic link does (or a
  // short name on Windows): read, written and named as that file.
  std::map<std::string, std::string> links;
  // LongName of these paths; the rest are their own long names.
  std::map<std::string, std::string> long_names;
  // Largest piece one Read hands out, to exercise lines split across reads.
  std::size_t read_chunk = 1 << 20;

  // `path` with its links followed.
  std::string Resolve(std::string path) const {
    for (int hop = 0; hop < 40; ++hop) {
      auto link = links.find(path);
      if (link == links.end()) break;
      path = link->second;
    }
    return path;
  }

  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override {
    auto it = files.find(Resolve(path));
    if (it == files.end() || unreadable.count(path)) return nullptr;
    std::optional<std::size_t> fail;
    if (auto f = read_fails_after.find(path); f != read_fails_after.end()) fail = f->second;
    auto source = std::make_unique<StringSource>(it->second, read_chunk, fail);
    source->changed = changed_while_read.count(path) > 0;
    source->out_of_memory = out_of_memory.count(path) > 0;
    source->identity = IdentityOf(path);
    return source;
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override {
    if (uncreatable.count(path)) return nullptr;
    std::optional<std::size_t> fail;
    if (auto f = write_fails_after.find(path); f != write_fails_after.end()) fail = f->second;
    return std::make_unique<Output>(*this, Resolve(path), fail, commit_fails.count(path) > 0);
  }

  std::optional<FileIdentity> IdentityOf(const std::string& path) override {
    const std::string file = Resolve(path);
    if (!files.count(file)) return std::nullopt;
    return FileIdentity{0, std::hash<std::string>{}(file)};
  }

  std::string LongName(const std::string& path) override {
    auto it = long_names.find(path);
    return it == long_names.end() ? path : it->second;
  }

 private:
  class Output : public OutputFile {
   public:
    Output(MemoryFileSystem& fs, std::string path, std::optional<std::size_t> fail,
           bool commit_fails)
        : fs_(fs), path_(std::move(path)), fail_(fail), commit_fails_(commit_fails) {}
    bool Write(const char* data, std::size_t size) override {
      if (fail_ && written_.size() + size > *fail_) return false;
      written_.append(data, size);
      return true;
    }
    bool Commit() override {
      if (commit_fails_) return false;
      fs_.files[path_] = written_;
      return true;
    }

   private:
    MemoryFileSystem& fs_;
    std::string path_;
    std::optional<std::size_t> fail_;
    bool commit_fails_;
    std::string written_;
  };
};

}  // namespace tolvane::testing
