#include "ui/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h first.
#include <shellapi.h>
#endif

namespace tolvane::ui {

std::vector<std::string> LocalPaths(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    paths.push_back(QFile::encodeName(QDir::toNativeSeparators(url.toLocalFile())).toStdString());
  }
  return paths;
}

QUrl LocalFileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
}

void OpenWithDefaultProgram(const std::string& path, QWidget* owner) {
#ifdef _WIN32
  // NOTE: ShellExecute's "open" verb with no parameters treats the path as a
  // document, never as a command line.
  ::ShellExecuteA(owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr, "open", path.c_str(),
                  nullptr, nullptr, SW_SHOWNOACTIVATE);
#else
  (void)owner;
  QDesktopServices::openUrl(LocalFileUrl(path));
#endif
}

}  // namespace tolvane::ui
