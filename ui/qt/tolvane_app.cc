#include "ui/qt/tolvane_app.h"

#include "dialog/command_line.h"
#include "platform/disk_fs.h"
#include "store/store.h"
#include "ui/qt/tolvane_dlg.h"

namespace tolvane::ui {

CTolvaneApp::CTolvaneApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromLatin1(kProgramTitle));
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

void CTolvaneApp::PrepareDisplay() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
}

bool CTolvaneApp::InitInstance() {
  const std::unique_ptr<SettingsStore> store = OpenUserStore();
  DiskFileSystem files;
  CTolvaneDlg dialog(*store, files);
  // NOTE: the batch takes one command-line text; each argument goes in double
  // quotes so that a path with blanks stays one path.
  dialog.SetCommandLine(dialog::QuoteArguments(arguments_));
  dialog.exec();
  return false;
}

}  // namespace tolvane::ui
