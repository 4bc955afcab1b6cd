#include "ui/tolvane_dlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ui/about_dlg.h"
#include "ui/desktop.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_template.h"
#include "ui/exchange.h"
#include "ui/help_text.h"
#include "ui/resource_ids.h"

namespace tolvane::ui {
namespace {

// Check-box values as the window keeps them: 0 unchecked, 1 checked, 2 partially.
int32_t CheckValue(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

Qt::CheckState CheckState(int32_t value) {
  switch (value) {
    case 1:
      return Qt::Checked;
    case 2:
      return Qt::PartiallyChecked;
    default:
      return Qt::Unchecked;
  }
}

}  // namespace

CTolvaneDlg::CTolvaneDlg(SettingsStore& store, FileSystem& files, QWidget* parent)
    : QDialog(parent), store_(store), files_(files), help_text_(kHelpText) {
  store_.Load(settings_);

  setWindowTitle(QString::fromLatin1(kProgramTitle));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowIcon(ProgramIcon());
  BuildControls();

  raise_timer_.setInterval(kTimerPeriodMs);
  command_line_timer_.setInterval(kTimerPeriodMs);
  connect(&raise_timer_, &QTimer::timeout, this, [this] { OnTimer(kRaiseTimer); });
  connect(&command_line_timer_, &QTimer::timeout, this, [this] { OnTimer(kCommandLineTimer); });

  message_box_ = [this](const QString& text) {
    QMessageBox::warning(this, QString::fromLatin1(kProgramTitle), text);
  };
  opener_ = [this](const std::string& path) {
#ifdef _WIN32
    desktop_.Open(path, reinterpret_cast<void*>(winId()));
#else
    desktop_.Open(path);
#endif
  };
  about_ = [this] {
    CAboutDlg about(this);
    about.exec();
  };
}

CTolvaneDlg::~CTolvaneDlg() = default;

void CTolvaneDlg::BuildControls() {
  const DialogTemplate& layout = MainDialogTemplate();
  const QFont font = DialogFont(layout);
  setFont(font);
  base_units_ = MeasureBaseUnits(font);
  const Rect client = MapDialogRect(Rect{0, 0, layout.width, layout.height}, base_units_);
  setFixedSize(client.width, client.height);

  QWidget* previous = nullptr;
  for (const ControlTemplate& control : layout.controls) {
    QWidget* widget = CreateControl(control, base_units_, this);
    if (control.id != kIdcStatic) controls_[control.id] = widget;
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
  for (const ExchangeRow& row : kExchangeTable) {
    if (row.kind != ExchangeKind::kOptionGroup) continue;
    auto* group = new QButtonGroup(this);
    const std::vector<int> members = OptionGroup(layout, row.control);
    for (std::size_t i = 0; i < members.size(); ++i) {
      group->addButton(Button(members[i]), static_cast<int>(i));
    }
    groups_[row.control] = group;
  }

  for (int id : {kIdcS1000, kIdcS255, kIdcS500}) {
    connect(Button(id), &QAbstractButton::clicked, this,
            [this] { Control(kIdcLaserFO)->setEnabled(false); });
  }
  connect(Button(kIdcSCustom), &QAbstractButton::clicked, this,
          [this] { Control(kIdcLaserFO)->setEnabled(true); });
  connect(Button(kIdcReplaceF), &QAbstractButton::clicked, this, [this] {
    UpdateData(true);
    EnableReplaceControls();
  });
  connect(Button(kIdcInsertG4), &QAbstractButton::clicked, this, [this] {
    UpdateData(true);
    EnableG4Controls();
  });
  connect(Button(kIdcDivide10), &QAbstractButton::clicked, this, [this] { UpdateData(true); });
}

QWidget* CTolvaneDlg::Control(int id) const { return controls_.at(id); }

QAbstractButton* CTolvaneDlg::Button(int id) const {
  return static_cast<QAbstractButton*>(Control(id));
}

bool CTolvaneDlg::isTimerActive(int timerId) const {
  if (timerId == kRaiseTimer) return raise_timer_.isActive();
  if (timerId == kCommandLineTimer) return command_line_timer_.isActive();
  return false;
}

bool CTolvaneDlg::UpdateData(bool save) { return Exchange(save, settings_); }

bool CTolvaneDlg::Exchange(bool save, ConversionSettings& settings) {
  for (const ExchangeRow& row : kExchangeTable) {
    const std::size_t field = row.field.empty() ? 0 : FindSetting(row.field).value();
    switch (row.kind) {
      case ExchangeKind::kCheckBox: {
        auto* box = static_cast<QCheckBox*>(Control(row.control));
        if (save) {
          SetSetting(settings, field, static_cast<uint32_t>(CheckValue(box->checkState())));
        } else {
          const int32_t value = CheckBoxValue(static_cast<int32_t>(GetSetting(settings, field)));
          SetSetting(settings, field, static_cast<uint32_t>(value));
          box->setTristate(value == 2);
          box->setCheckState(CheckState(value));
        }
        break;
      }
      case ExchangeKind::kOptionGroup: {
        QButtonGroup* group = groups_.at(row.control);
        if (save) {
          SetSetting(settings, field, static_cast<uint32_t>(group->checkedId()));
        } else {
          // NOTE: an exclusive group cannot be emptied, and an index that names
          // no button (-1 included) must show none checked.
          const int32_t value = static_cast<int32_t>(GetSetting(settings, field));
          group->setExclusive(false);
          for (QAbstractButton* button : group->buttons()) {
            button->setChecked(group->id(button) == value);
          }
          group->setExclusive(true);
        }
        break;
      }
      case ExchangeKind::kUnsigned: {
        auto* edit = static_cast<QLineEdit*>(Control(row.control));
        if (!save) {
          edit->setText(QString::number(GetSetting(settings, field)));
          break;
        }
        const std::optional<uint32_t> value = ParseUnsigned(edit->text().toStdString());
        if (!value) {
          FailOn(row.control,
                 QString::fromLatin1(kNotUnsignedMessage.data(),
                                     static_cast<qsizetype>(kNotUnsignedMessage.size())));
          return false;
        }
        // NOTE: the number is taken before its range is checked, so a batch
        // that goes ahead after the message converts with what was typed.
        SetSetting(settings, field, *value);
        if (row.bounds && (*value < row.bounds->min || *value > row.bounds->max)) {
          FailOn(row.control, QString::fromStdString(RangeMessage(*row.bounds)));
          return false;
        }
        break;
      }
      case ExchangeKind::kText: {
        auto* edit = static_cast<QPlainTextEdit*>(Control(row.control));
        if (save) {
          help_text_ = FromDisplay(edit->toPlainText());
        } else {
          edit->setPlainText(ToDisplay(help_text_));
        }
        break;
      }
    }
  }
  return true;
}

void CTolvaneDlg::FailOn(int control, const QString& message) {
  message_box_(message);
  QWidget* widget = Control(control);
  widget->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

void CTolvaneDlg::EnableReplaceControls() {
  const bool on = settings_.ReplaceF != 0;
  Control(kIdcFeedRate)->setEnabled(on);
  Control(kIdcDivide10)->setEnabled(on);
}

void CTolvaneDlg::EnableG4Controls() {
  const bool on = settings_.InsertG4 != 0;
  Control(kIdcLineCount)->setEnabled(on);
  Control(kIdcSeconds)->setEnabled(on);
  Control(kIdcForceG4)->setEnabled(on);
}

void CTolvaneDlg::InitDialog() {
  UpdateData(false);
#ifdef _WIN32
  if (HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE)) {
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, kIdmAboutBox, kAboutMenuText);
  }
#endif
  setAcceptDrops(true);
  Control(kIdcLaserFO)->setEnabled(settings_.LaserOn == 3);
  if (!command_line_.empty()) command_line_timer_.start();
  EnableReplaceControls();
  EnableG4Controls();
  Control(kIdcTxt)->setFocus(Qt::OtherFocusReason);
}

void CTolvaneDlg::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    InitDialog();
  }
  QDialog::showEvent(event);
}

void CTolvaneDlg::OnTimer(int timerId) {
  if (timerId == kRaiseTimer) {
    raise_timer_.stop();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  } else if (timerId == kCommandLineTimer) {
    command_line_timer_.stop();
    ProcessCommandLine(command_line_, settings_, log_, *this, files_);
  }
}

void CTolvaneDlg::OnDropFiles(const std::vector<std::string>& paths) {
  ProcessFileList(paths, PathOrigin::kDropped, settings_, log_, *this, files_);
}

void CTolvaneDlg::ShowAbout() { about_(); }

void CTolvaneDlg::ReadControls(ConversionSettings& settings) { Exchange(true, settings); }

void CTolvaneDlg::ShowLog(const LogText& log) {
  auto* box = static_cast<QPlainTextEdit*>(Control(kIdcLog));
  box->setPlainText(ToDisplay(log.text()));
  // NOTE: a batch runs inside one event, so the box is painted now rather than
  // when the event loop next runs; that shows progress after every file
  // without letting other input in halfway through a batch.
  box->repaint();
}

void CTolvaneDlg::OpenWithDesktop(const std::string& path) { opener_(path); }

void CTolvaneDlg::StartRaiseTimer() { raise_timer_.start(); }

void CTolvaneDlg::OnOK() {
  if (!UpdateData(true)) return;
  accept();
}

void CTolvaneDlg::closeEvent(QCloseEvent* event) {
  // Only closing the window keeps the options; Enter and Escape end without saving.
  UpdateData(true);
  store_.Save(settings_);
  QDialog::closeEvent(event);
}

void CTolvaneDlg::keyPressEvent(QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    OnOK();
    return;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
#ifndef _WIN32
  if (plain && event->key() == Qt::Key_F1) {
    ShowAbout();
    return;
  }
#endif
  QDialog::keyPressEvent(event);
}

void CTolvaneDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()->urls()).empty()) event->acceptProposedAction();
}

void CTolvaneDlg::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = LocalPaths(event->mimeData()->urls());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // NOTE: the batch runs after the drop has been answered, so that the program
  // the files came from is not held up while they are converted.
  QMetaObject::invokeMethod(
      this, [this, paths = std::move(paths)] { OnDropFiles(paths); }, Qt::QueuedConnection);
}

#ifdef _WIN32
bool CTolvaneDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (eventType == "windows_generic_MSG") {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kIdmAboutBox) {
      ShowAbout();
      *result = 0;
      return true;
    }
  }
  return QDialog::nativeEvent(eventType, message, result);
}
#else
void CTolvaneDlg::contextMenuEvent(QContextMenuEvent* event) {
  // NOTE: there is no system menu to extend here, so the About item lives in
  // the window's context menu (and on F1).
  QMenu menu(this);
  const QAction* about = menu.addAction(QString::fromLatin1(kAboutMenuText));
  if (menu.exec(event->globalPos()) == about) ShowAbout();
}
#endif

}  // namespace tolvane::ui
