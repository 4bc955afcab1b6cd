// The application: starts the program, runs the main window once, and ends
// when the window ends.
#pragma once

#include <string>
#include <vector>

#include <QApplication>

namespace tolvane::ui {

class CTolvaneApp : public QApplication {
  Q_OBJECT

 public:
  // Settings that must be made before the application object exists.
  // NOTE: the window is laid out in dialog units of its font, so it scales
  // with the text size by itself; Qt's own scaling by a fraction on top (1.5
  // at 150 % text) rounds the log box's frame away under its contents. Only
  // whole scale factors are left to Qt.
  static void PrepareDisplay();

  // `argc` and `argv` as main received them; Qt takes its own options out.
  CTolvaneApp(int& argc, char** argv);

  // Runs the main window with the user's stored options and the command line,
  // until it ends. Returns false: nothing runs after the window.
  bool InitInstance();

 private:
  std::vector<std::string> arguments_;  // after the program's path
};

}  // namespace tolvane::ui
