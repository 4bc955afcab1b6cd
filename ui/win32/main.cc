// tolvane.exe: runs the main window once with the user's stored options and
// the command line, and ends when the window ends.
#include <windows.h>
// commctrl.h needs the types of windows.h first.
#include <commctrl.h>

#include <memory>
#include <string>

#include "dialog/command_line.h"
#include "platform/disk_fs.h"
#include "platform/wide_text.h"
#include "store/store.h"
#include "ui/win32/tolvane_dlg.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The manifest asks for version 6 of the common controls; this loads them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const std::unique_ptr<tolvane::SettingsStore> store = tolvane::OpenUserStore();
  tolvane::DiskFileSystem files;
  tolvane::win32::CTolvaneDlg dialog(instance, *store, files);
  // NOTE: the command line is read as UTF-16 and kept as one text: the batch
  // splits it at double quotes, as the shell quotes only paths with blanks.
  dialog.SetCommandLine(
      std::string(tolvane::dialog::SkipProgramPath(tolvane::Utf8FromWide(GetCommandLineW()))));
  dialog.DoModal();
  return 0;
}
