#include "ui/qt/tolvane_app.h"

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
  // NOTE: each argument is one path as it is: a name may hold blanks and
  // double quotes ("Sign 12\" x 6\".tap"). Splitting at double quotes is the
  // Windows command line's format, where no name can hold one.
  dialog.SetCommandArguments(arguments_);
  dialog.exec();
  return false;
}

}  // namespace tolvane::ui
