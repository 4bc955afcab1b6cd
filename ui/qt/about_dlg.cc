#include "ui/qt/about_dlg.h"

#include <QPushButton>

#include "ui/qt/dialog_layout.h"

namespace tolvane::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const DialogTemplate& layout = dialog::AboutDialogTemplate();
  setWindowTitle(
      QString::fromUtf8(layout.caption.data(), static_cast<qsizetype>(layout.caption.size())));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  const QFont font = DialogFont(layout);
  setFont(font);
  const BaseUnits base = MeasureBaseUnits(font);
  const Rect client = MapDialogRect(Rect{0, 0, layout.width, layout.height}, base);
  setFixedSize(client.width, client.height);

  for (const ControlTemplate& control : layout.controls) {
    QWidget* widget = CreateControl(control, base, this);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this, &QDialog::accept);
      button->setFocus(Qt::OtherFocusReason);
    }
  }
}

}  // namespace tolvane::ui
