#include "ui/qt/dialog_layout.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "dialog/resource.h"

// Resources are compiled into a static library; they must be registered by
// name from outside any namespace.
static void InitProgramResources() { Q_INIT_RESOURCE(tolvane); }

namespace tolvane::ui {
namespace {

using namespace tolvane::dialog;

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* MakeWidget(const ControlTemplate& control, const BaseUnits& base, QWidget* parent) {
  const QString text = Text(control.text);
  switch (control.kind) {
    case ControlKind::kLabel:
    case ControlKind::kCentredLabel: {
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment(
          (control.kind == ControlKind::kCentredLabel ? Qt::AlignHCenter : Qt::AlignLeft) |
          Qt::AlignTop);
      return label;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::kOptionButton: {
      auto* button = new QRadioButton(text, parent);
      button->setAutoExclusive(false);
      return button;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(parent);
      if (control.style & kDigitsOnly) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      return edit;
    }
    case ControlKind::kMultiLineEdit: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setReadOnly(true);
      // Only the program writes here: nothing to undo, and no record of every
      // addition to a long log.
      edit->setUndoRedoEnabled(false);
      edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      // NOTE: the help text is laid out with tabs; a Windows edit box puts its
      // tab stops every 32 dialog units, Qt's default would indent far deeper.
      edit->setTabStopDistance(MulDiv(32, base.x, 4));
      return edit;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(parent);
      label->setPixmap(ProgramIcon().pixmap(32, 32));
      return label;
    }
    case ControlKind::kDefaultButton: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(true);
      return button;
    }
  }
  return nullptr;
}

bool TakesFocus(ControlKind kind) {
  return kind != ControlKind::kLabel && kind != ControlKind::kCentredLabel &&
         kind != ControlKind::kGroupBox && kind != ControlKind::kIcon;
}

}  // namespace

QFont DialogFont(const DialogTemplate& dialog) {
  const QString family = Text(dialog.fontFamily);
  if (QFontDatabase::families().contains(family)) return QFont(family, dialog.fontPointSize);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(dialog.fontPointSize);
  return font;
}

BaseUnits MeasureBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  return BaseUnitsFromMetrics(metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample)),
                              metrics.height());
}

QWidget* CreateControl(const ControlTemplate& control, const BaseUnits& base, QWidget* parent) {
  QWidget* widget = MakeWidget(control, base, parent);
  const Rect pixels = MapDialogRect(control.units, base);
  if (control.kind == ControlKind::kIcon) {
    widget->setGeometry(pixels.x, pixels.y, 32, 32);  // an icon control takes its icon's size
  } else {
    widget->setGeometry(pixels.x, pixels.y, pixels.width, pixels.height);
  }
  if (control.id != kIdcStatic) widget->setObjectName(QString::number(control.id));
  if (TakesFocus(control.kind)) {
    widget->setFocusPolicy((control.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  } else {
    widget->setFocusPolicy(Qt::NoFocus);
  }
  if (control.style & kDisabled) widget->setEnabled(false);
  // Files dropped anywhere on the window go to the window itself.
  widget->setAcceptDrops(false);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
    area->viewport()->setAcceptDrops(false);
  return widget;
}

QIcon ProgramIcon() {
  InitProgramResources();
  QIcon icon;
  for (const char* size : {"16", "32", "256"}) {
    icon.addFile(QStringLiteral(":/tolvane/icons/tolvane-%1.png").arg(QLatin1String(size)));
  }
  return icon;
}

}  // namespace tolvane::ui
