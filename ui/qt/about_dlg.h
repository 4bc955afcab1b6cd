// The About box: the program's icon, title and credits, and "OK".
#pragma once

#include <QDialog>

namespace tolvane::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // Builds the box from its template; it closes with "OK", Enter or Escape.
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tolvane::ui
