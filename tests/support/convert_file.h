// One router file converted in memory as the front ends convert it, for the
// tests that read its log and its output.
#pragma once

#include <string>

#include "engine/base/log_text.h"
#include "engine/base/settings.h"
#include "engine/job/convert.h"
#include "tests/support/memory_fs.h"

namespace tolvane::testing {

struct Converted {
  std::string log;
  std::string output;  // with LF line ends
};

inline Converted Convert(const std::string& input, const ConversionSettings& settings) {
  testing::MemoryFileSystem files;
  files.files["job.tap"] = input;
  LogText log;
  ConvertFile("job.tap", "job.TXT", settings, log, files);
  std::string output;
  for (char c : files.files["job.TXT"]) {
    if (c != '\r') output += c;
  }
  return {log.text(), output};
}

}  // namespace tolvane::testing
