#include "ui/tolvane_app.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/disk_fs.h"
#include "store/store.h"
#include "ui/command_line.h"
#include "ui/tolvane_dlg.h"

namespace tolvane::ui {

CTolvaneApp::CTolvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kProgramTitle));
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

std::string CTolvaneApp::CommandLineText() const {
#ifdef _WIN32
  return std::string(SkipProgramPath(::GetCommandLineA()));
#else
  return QuoteArguments(arguments_);
#endif
}

bool CTolvaneApp::InitInstance() {
  const std::unique_ptr<SettingsStore> store = OpenUserStore();
  DiskFileSystem files;
  CTolvaneDlg dialog(*store, files);
  dialog.SetCommandLine(CommandLineText());
  dialog.exec();
  return false;
}

}  // namespace tolvane::ui
