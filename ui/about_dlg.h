// The About box: the program's icon, title and credits, and "OK".
#pragma once

#include <array>
#include <string_view>

#include <QDialog>

namespace tolvane::ui {

// The title and the three credit lines the About box shows.
inline constexpr std::string_view kAboutTitle = "Tolvane";
extern const std::array<std::string_view, 3> kAboutCredits;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // Builds the box; it closes with "OK", Enter or Escape.
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tolvane::ui
