// The main window: every option in a control, the help text or the log of the
// last batch, files dropped on it converted, the command line run once the
// window is up.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>
#include <QTimer>

#include "batch/batch.h"
#include "engine/log_text.h"
#include "engine/settings.h"
#include "engine/text_io.h"
#include "platform/desktop_open.h"
#include "store/store.h"
#include "ui/dialog_units.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace tolvane::ui {

// The window's caption: the program's title.
inline constexpr const char kProgramTitle[] = "Tolvane";

class CTolvaneDlg : public QDialog, public BatchHost {
  Q_OBJECT

 public:
  // Shows a validation message (a warning box by default).
  using MessageBoxHook = std::function<void(const QString& text)>;
  // Opens an output with the desktop's default program for it.
  using OpenerHook = std::function<void(const std::string& path)>;
  // Shows the About box.
  using AboutHook = std::function<void()>;

  // Builds the window with the default options, then loads the stored ones
  // from `store`. `store` and `files` must outlive the window.
  CTolvaneDlg(SettingsStore& store, FileSystem& files, QWidget* parent = nullptr);
  ~CTolvaneDlg() override;

  // The command-line text (paths, those with blanks in double quotes) run
  // through the batch half a second after the window appears. Set before the
  // window is shown.
  void SetCommandLine(std::string commandLine) { command_line_ = std::move(commandLine); }

  void SetMessageBoxHook(MessageBoxHook hook) { message_box_ = std::move(hook); }
  void SetOpenerHook(OpenerHook hook) { opener_ = std::move(hook); }
  void SetAboutHook(AboutHook hook) { about_ = std::move(hook); }

  const ConversionSettings& settings() const { return settings_; }
  const LogText& log() const { return log_; }
  const std::string& helpText() const { return help_text_; }
  bool isTimerActive(int timerId) const;

  // Shows `settings()` in the controls (save false) or reads the controls
  // into them with validation (save true). A failed read shows its message,
  // puts the focus on the control and returns false; the options before it
  // keep their new values, the rest their old ones.
  bool UpdateData(bool save);

  // What the window does when timer `timerId` fires (kRaiseTimer or kCommandLineTimer).
  void OnTimer(int timerId);

  // Runs the batch on dropped `paths` (native 8-bit bytes), in their order.
  void OnDropFiles(const std::vector<std::string>& paths);

  // Shows the About box.
  void ShowAbout();

  // BatchHost.
  void ReadControls(ConversionSettings& settings) override;
  void ShowLog(const LogText& log) override;
  void OpenWithDesktop(const std::string& path) override;
  void StartRaiseTimer() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
#ifdef _WIN32
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#else
  void contextMenuEvent(QContextMenuEvent* event) override;
#endif

 private:
  // Creates the controls from the layout, in tab order, with their option
  // groups and click handlers, and fixes the window's size.
  void BuildControls();
  // Once, when the window is first shown: shows the options and the help
  // text, enables the controls by the options and starts the command-line
  // timer when there is a command line.
  void InitDialog();
  // UpdateData on any options record.
  bool Exchange(bool save, ConversionSettings& settings);
  // Shows `message` and moves the focus to `control` (its text selected).
  void FailOn(int control, const QString& message);
  // Enter: ends the window when the controls read without a failure.
  void OnOK();
  // Feed rate and "/ 10" follow ReplaceF; the dwell controls follow InsertG4.
  void EnableReplaceControls();
  void EnableG4Controls();
  // The numbered control `id`, which must exist.
  QWidget* Control(int id) const;
  QAbstractButton* Button(int id) const;

  SettingsStore& store_;
  FileSystem& files_;
  ConversionSettings settings_;
  LogText log_;
  std::string help_text_;
  std::string command_line_;
  bool initialised_ = false;

  BaseUnits base_units_;
  std::map<int, QWidget*> controls_;     // numbered controls by number
  std::map<int, QButtonGroup*> groups_;  // option groups by their first button
  QTimer raise_timer_;
  QTimer command_line_timer_;

  DesktopOpener desktop_;
  MessageBoxHook message_box_;
  OpenerHook opener_;
  AboutHook about_;
};

}  // namespace tolvane::ui
