// The Qt window's own helpers: its text boxes' line ends and desktop paths.
// (The toolkit-free helpers are tested with the dialog core.)
#include <QtTest>

#include <string>
#include <vector>

#include "dialog/help_text.h"
#include "ui/qt/desktop.h"
#include "ui/qt/display_text.h"

using namespace tolvane::ui;
using tolvane::dialog::kHelpText;

namespace {

QStringList ToList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << QString::fromStdString(item);
  return list;
}

}  // namespace

class HelpersTest : public QObject {
  Q_OBJECT

 private slots:
  void displayRoundTrip() {
    const QString shown = ToDisplay(kHelpText);
    QVERIFY(!shown.contains('\r'));
    QVERIFY(shown.startsWith(QStringLiteral("\tDesigned to support GRBL.\n\n\t")));
    QCOMPARE(FromDisplay(shown), std::string(kHelpText));
  }

  void localPaths() {
    const QList<QUrl> urls = {QUrl::fromLocalFile("/jobs/a b.tap"),
                              QUrl("https://example.org/c.tap"),
                              QUrl::fromLocalFile("/jobs/$(reboot).tap")};
    QCOMPARE(ToList(LocalPaths(urls)), (QStringList{"/jobs/a b.tap", "/jobs/$(reboot).tap"}));
  }

  void localFileUrlKeepsTheName() {
    for (const char* path : {"/jobs/$(reboot).TXT", "/jobs/a;b `c` & d.TXT", "/jobs/100%.TXT"}) {
      const QUrl url = LocalFileUrl(path);
      QVERIFY(url.isLocalFile());
      QCOMPARE(url.toLocalFile(), QString::fromLatin1(path));
    }
  }
};

QTEST_GUILESS_MAIN(HelpersTest)
#include "helpers_test.moc"
