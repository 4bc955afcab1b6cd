#include "ui/tolvane_app.h"

int main(int argc, char** argv) {
  tolvane::ui::CTolvaneApp app(argc, argv);
  app.InitInstance();
  return 0;
}
