// The faults a file system can meet during one conversion, staged on the
// in-memory file system: one table for every test that shows a failure is
// reported and leaves the earlier output alone.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/memory_fs.h"

namespace tolvane::testing {

struct Fault {
  const char* name;
  // Stages the fault for converting `in` (already in `fs.files`) into `out`.
  void (*stage)(MemoryFileSystem& fs, const std::string& in, const std::string& out);
  // The log line it gives.
  std::string (*error)(const std::string& in, const std::string& out);
};

// Shows a fault by its name in test names and failure messages.
inline void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

inline const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"UnreadableInput",
       [](MemoryFileSystem& fs, const std::string& in, const std::string&) {
         fs.unreadable.insert(in);
       },
       [](const std::string& in, const std::string&) {
         return "ERROR: Cannot open " + in + " file.";
       }},
      {"ReadFailsPartWay",
       [](MemoryFileSystem& fs, const std::string& in, const std::string&) {
         fs.read_chunk = 7;
         fs.read_fails_after[in] = fs.files[in].size() / 2;
       },
       [](const std::string& in, const std::string&) {
         return "ERROR: Cannot read " + in + " file.";
       }},
      {"ReadFailsAtTheEnd",
       [](MemoryFileSystem& fs, const std::string& in, const std::string&) {
         fs.read_fails_after[in] = fs.files[in].size();
       },
       [](const std::string& in, const std::string&) {
         return "ERROR: Cannot read " + in + " file.";
       }},
      // What a read-only earlier output, or a folder that cannot be written, gives.
      {"OutputCannotBeCreated",
       [](MemoryFileSystem& fs, const std::string&, const std::string& out) {
         fs.uncreatable.insert(out);
       },
       [](const std::string&, const std::string& out) {
         return "ERROR: Cannot create " + out + " file.";
       }},
      {"WriteFailsPartWay",
       [](MemoryFileSystem& fs, const std::string&, const std::string& out) {
         fs.write_fails_after[out] = 10;
       },
       [](const std::string&, const std::string& out) {
         return "ERROR: Cannot write " + out + " file.";
       }},
      {"WriteFailsAtOnce",
       [](MemoryFileSystem& fs, const std::string&, const std::string& out) {
         fs.write_fails_after[out] = 0;
       },
       [](const std::string&, const std::string& out) {
         return "ERROR: Cannot write " + out + " file.";
       }},
      {"OutputCannotBePutInPlace",
       [](MemoryFileSystem& fs, const std::string&, const std::string& out) {
         fs.commit_fails.insert(out);
       },
       [](const std::string&, const std::string& out) {
         return "ERROR: Cannot write " + out + " file.";
       }},
      // Cut short or still being written while it was converted.
      {"InputChangedWhileRead",
       [](MemoryFileSystem& fs, const std::string& in, const std::string&) {
         fs.changed_while_read.insert(in);
       },
       [](const std::string& in, const std::string&) {
         return "ERROR: " + in + " changed while it was read.";
       }},
      {"OutOfMemory",
       [](MemoryFileSystem& fs, const std::string& in, const std::string&) {
         fs.out_of_memory.insert(in);
       },
       [](const std::string& in, const std::string&) {
         return "ERROR: Not enough memory to convert " + in + " file.";
       }},
  };
  return faults;
}

}  // namespace tolvane::testing
