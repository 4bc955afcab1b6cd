// tolvane-cli: converts router G-code files for a GRBL laser from a terminal
// or a script.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/run.h"
#include "cli/stdio_fs.h"
#include "platform/interrupt.h"

#ifdef _WIN32
#include <windows.h>

#include "cli/wildcards.h"
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

// NOTE: a standard stream that was closed by whoever started us must stay
// taken, or the first file we open would become it and the log would be
// written into an input or an output. /dev/null opened read-only holds the
// place and makes every write to it fail, which the log reports.
void HoldClosedStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
#endif
}

// NOTE: a reader that goes early (`tolvane-cli *.tap | grep -m1 ERROR`)
// must not end the batch halfway: with SIGPIPE ignored, a write to it fails,
// every file is still converted, and the lost log makes the exit status 1.
void KeepConvertingWhenTheLogReaderGoes() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace

int main(int argc, char** argv) try {
  using namespace tolvane::cli;
  HoldClosedStandardStreams();
  KeepConvertingWhenTheLogReaderGoes();
#ifdef _WIN32
  // NOTE: argv holds the arguments in the ANSI code page, where names outside
  // it are lost and look-alike characters become plain ones; they are taken
  // from the UTF-16 command line instead, and printed as UTF-8.
  (void)argc;
  (void)argv;
  SetConsoleOutputCP(CP_UTF8);
  const std::vector<std::string> utf8 = WindowsArguments();
  const std::vector<std::string_view> args(utf8.begin(), utf8.end());
#else
  const std::vector<std::string_view> args(argv + 1, argv + argc);
#endif
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\nTry 'tolvane-cli --help' for the options.\n", parsed.error.c_str());
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (parsed.args.command == Command::kHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return static_cast<int>(ExitStatus::kConverted);
  }
  if (parsed.args.command == Command::kVersion) {
    std::printf("%s\n", VersionText().c_str());
    return static_cast<int>(ExitStatus::kConverted);
  }
  // The log goes to standard output, or to standard error when converting a pipe.
  const bool piped = parsed.args.files.size() == 1 && parsed.args.files[0] == kStdioPath;
  tolvane::InstallInterruptCleanup(piped ? 2 : 1);
  return static_cast<int>(Run(parsed.args, stdin, stdout, stderr));
} catch (const std::bad_alloc&) {
  // Every output still being written has been removed on the way here.
  std::fputs("tolvane-cli: out of memory\n", stderr);
  return static_cast<int>(tolvane::cli::ExitStatus::kFailed);
}
