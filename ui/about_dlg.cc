#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialog_layout.h"
#include "ui/dialog_template.h"
#include "ui/resource_ids.h"

namespace tolvane::ui {

const std::array<std::string_view, 3> kAboutCredits = {
    "Tolvane Version " TOLVANE_VERSION_TEXT,
    "Router G-code to GRBL laser G-code",
    "Copyright (C) 2026 the Tolvane developers",
};

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const DialogTemplate& layout = AboutDialogTemplate();
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  const QFont font = DialogFont(layout);
  setFont(font);
  const BaseUnits base = MeasureBaseUnits(font);
  const Rect client = MapDialogRect(Rect{0, 0, layout.width, layout.height}, base);
  setFixedSize(client.width, client.height);

  // The labels after the icon take the title, then the credits, in order.
  std::size_t line = 0;
  for (const ControlTemplate& control : layout.controls) {
    QWidget* widget = CreateControl(control, base, this);
    if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::kLabel) {
      const std::string_view text = line == 0 ? kAboutTitle : kAboutCredits.at(line - 1);
      label->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
      ++line;
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      connect(button, &QPushButton::clicked, this, &QDialog::accept);
      button->setFocus(Qt::OtherFocusReason);
    }
  }
}

}  // namespace tolvane::ui
