// Runs stopped from outside while they convert: the signal is raised by the
// file system at a point the test chooses (the first block of the output is
// on disk), in a child process that runs the command-line tool's batch with
// its interruption handling, so that nothing races.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "batch/batch.h"
#include "cli/cli_host.h"
#include "platform/disk_fs.h"
#include "platform/interrupt.h"
#include "tests/hostile/hostile_support.h"

namespace tolvane::hostile {
namespace {

// The real disk, raising `sig` in this process right after the first write to
// an output.
class RaisingDisk : public FileSystem {
 public:
  explicit RaisingDisk(int sig) : sig_(sig) {}
  std::unique_ptr<ByteSource> OpenForReading(const std::string& path) override {
    return disk_.OpenForReading(path);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path) override {
    std::unique_ptr<OutputFile> real = disk_.CreateOutput(path);
    if (!real) return nullptr;
    return std::make_unique<Output>(std::move(real), sig_);
  }
  std::optional<FileIdentity> IdentityOf(const std::string& path) override {
    return disk_.IdentityOf(path);
  }

 private:
  class Output : public OutputFile {
   public:
    Output(std::unique_ptr<OutputFile> real, int sig) : real_(std::move(real)), sig_(sig) {}
    bool Write(const char* data, std::size_t size) override {
      const bool written = real_->Write(data, size);
      ::raise(sig_);
      return written;
    }
    bool Commit() override { return real_->Commit(); }

   private:
    std::unique_ptr<OutputFile> real_;
    int sig_;
  };
  DiskFileSystem disk_;
  int sig_;
};

struct SignalCase {
  const char* name;
  int sig;
  const char* line;  // the log line the handler writes
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase kSignalCases[] = {
    {"CtrlC", SIGINT, "ERROR: Interrupted by SIGINT."},
    {"Terminate", SIGTERM, "ERROR: Interrupted by SIGTERM."},
    {"HangUp", SIGHUP, "ERROR: Interrupted by SIGHUP."},
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Interrupted, NoTemporaryLeftEarlierOutputKeptLoggedAndEndedBySignal) {
  TempDir dir;
  TempDir logs;
  // Larger than one write block, so that the signal comes with more to write.
  WriteRepeated(dir / "a.tap", "G1 X1.5 Y2.5\n", 4 << 20);
  WriteFile(dir / "a.TXT", "earlier output\r\n");
  const auto before = ListFolder(dir.path());
  const std::string in = dir / "a.tap";
  const std::string log_path = logs / "log";

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::FILE* out = ::fdopen(fd, "w");
    InstallInterruptCleanup(fd);
    cli::CliHost host(out, stderr, false);
    RaisingDisk files(GetParam().sig);
    ConversionSettings settings;
    LogText log;
    ProcessFileList({in}, PathOrigin::kCommandLine, settings, log, host, files);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), GetParam().sig);
  EXPECT_EQ(ReadFile(log_path), "Working... " + in + "\n" + GetParam().line + "\n\n");
  EXPECT_EQ(ListFolder(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::hostile
