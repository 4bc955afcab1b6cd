#include "platform/interrupt.h"
#include "ui/qt/tolvane_app.h"

int main(int argc, char** argv) {
  tolvane::ui::CTolvaneApp::PrepareDisplay();
  // A window stopped from its terminal leaves no temporary file either.
  tolvane::InstallInterruptCleanup(-1);
  tolvane::ui::CTolvaneApp app(argc, argv);
  app.InitInstance();
  return 0;
}
