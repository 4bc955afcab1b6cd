// What happens to unfinished outputs when the process is told to stop.
#pragma once

#include <string>

namespace tolvane {

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of every output
// still being written, write "ERROR: Interrupted by SIG....\n\n" to `log_fd`
// (when it is not -1), and then end the process by the same signal, so that
// its parent sees the usual status (a shell shows 130 for SIGINT, 143 for
// SIGTERM). SIGXFSZ is ignored, so that a file-size limit makes the write
// fail, which the conversion reports, instead of killing the process. Does
// nothing on Windows.
void InstallInterruptCleanup(int log_fd);

// Temporary files that the handler removes. Register returns a slot, or -1
// when every slot is taken (the file is then only removed by its owner).
// NOTE: a handler may only touch state reserved in advance, so the paths live
// in a few fixed slots rather than anything allocated.
int RegisterTemporary(const std::string& path);
void ForgetTemporary(int slot);

}  // namespace tolvane
