#include "tests/hostile/hostile_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

extern char** environ;

namespace tolvane::hostile {
namespace {

// Files larger than this are listed by size and a hash of their bytes.
constexpr off_t kLargestListed = 16 << 20;

std::string Fingerprint(const std::string& path) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  uint64_t size = 0;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    unsigned char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0; size += n) {
      for (std::size_t i = 0; i < n; ++i) hash = (hash ^ block[i]) * 1099511628211u;
    }
    std::fclose(file);
  }
  std::string text = "<";
  text.append(std::to_string(size)).append(" bytes, hash ").append(std::to_string(hash));
  return text + ">";
}

std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& o : overrides) replaced |= o.substr(0, o.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder, const std::vector<std::string>& env, const std::string& out,
          const std::string& err, const Streams& streams = {}) {
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = Environment(env);
  std::vector<char*> argv = Pointers(argv_strings);
  std::vector<char*> envp = Pointers(env_strings);

  int reader_gone[2] = {-1, -1};
  if (streams.out_reader_gone) {
    EXPECT_EQ(::pipe2(reader_gone, O_CLOEXEC), 0);
    ::close(reader_gone[0]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams.in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.in_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
  }
  if (streams.close_out) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (streams.out_reader_gone) {
    posix_spawn_file_actions_adddup2(&actions, reader_gone[1], 1);
  } else if (!streams.out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY, 0);
  } else if (streams.out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (reader_gone[1] >= 0) ::close(reader_gone[1]);
  EXPECT_EQ(error, 0) << "cannot start " << program;
  return error == 0 ? pid : -1;
}

}  // namespace

void WriteRepeated(const std::string& path, const std::string& pattern, std::size_t size) {
  std::string block;
  while (block.size() < (1u << 20)) block += pattern;
  block.resize((1u << 20) - (1u << 20) % pattern.size());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    file.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  ASSERT_TRUE(file.good()) << "cannot write " << path;
}

namespace {

void ListInto(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const std::string path = folder + "/" + name;
    const std::string key = prefix + name;
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      entries[key] = "<dir>";
      ListInto(path, key + "/", entries);
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      entries[key] = "<link>" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISFIFO(info.st_mode)) {
      entries[key] = "<fifo>";
    } else if (info.st_size > kLargestListed) {
      entries[key] = Fingerprint(path);
    } else {
      entries[key] = ReadFile(path);
    }
  }
  ::closedir(dir);
}

}  // namespace

bool IsCompleteOutput(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return text.ends_with("M5\r\n") || text.ends_with("M30\r\n");
}

std::map<std::string, std::string> ListFolder(const std::string& folder) {
  std::map<std::string, std::string> entries;
  ListInto(folder, "", entries);
  return entries;
}

void ExpectFolder(const std::map<std::string, std::string>& before,
                  const std::map<std::string, std::string>& after,
                  const std::map<std::string, std::string>& expected) {
  std::vector<std::string> names, expected_names;
  for (const auto& [name, content] : after) names.push_back(name);
  for (const auto& [name, content] : expected) expected_names.push_back(name);
  EXPECT_EQ(names, expected_names);
  for (const auto& [name, want] : expected) {
    if (!after.count(name)) continue;
    const std::string& got = after.at(name);
    if (want == kSame) {
      EXPECT_TRUE(before.count(name) && before.at(name) == got) << name << " changed";
    } else if (want.starts_with(kGcode)) {
      EXPECT_TRUE(IsCompleteOutput(got)) << name << " is not a complete output";
      EXPECT_NE(got.find(want.substr(kGcode.size())), std::string::npos) << name << ": " << got;
    } else if (want != kAny) {
      EXPECT_EQ(got, want) << name;
    }
  }
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::vector<std::string>& env,
                         const Streams& streams) {
  TempDir capture;
  ProgramResult result;
  const int pid = Spawn(program, args, folder, env, capture / "out", capture / "err", streams);
  if (pid < 0) return result;
  const int status = WaitProgram(pid);
  result.exit_status = status;
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& folder) {
  return Spawn(program, args, folder, env, "/dev/null", "/dev/null");
}

int WaitProgram(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvane::hostile
