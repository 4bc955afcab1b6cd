// The window's pure helpers: dialog units, the layout's option groups, number
// parsing, the command-line text, the help text's form and desktop paths.
#include <QtTest>

#include <string>
#include <vector>

#include "batch/batch.h"
#include "ui/command_line.h"
#include "ui/desktop.h"
#include "ui/dialog_template.h"
#include "ui/dialog_units.h"
#include "ui/exchange.h"
#include "ui/help_text.h"

using namespace tolvane::ui;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

QStringList ToList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << QString::fromStdString(item);
  return list;
}

std::vector<std::string> FromList(const QStringList& list) {
  std::vector<std::string> items;
  for (const QString& item : list) items.push_back(item.toStdString());
  return items;
}

}  // namespace

class HelpersTest : public QObject {
  Q_OBJECT

 private slots:
  void mulDiv_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 8 << 13 << 8 << 13;
    QTest::newRow("half rounds up") << 3 << 6 << 4 << 5;
    QTest::newRow("below half rounds down") << 7 << 3 << 4 << 5;
    QTest::newRow("main window width") << 401 << 6 << 4 << 602;
    QTest::newRow("main window height") << 289 << 13 << 8 << 470;
    QTest::newRow("negative half rounds away from zero") << -3 << 6 << 4 << -5;
    QTest::newRow("no overflow in the product") << 2000000000 << 3 << 4 << 1500000000;
  }
  void mulDiv() {
    QFETCH(int, value);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(value, numerator, denominator), expected);
  }

  void baseUnits_data() {
    QTest::addColumn<int>("sampleWidth");
    QTest::addColumn<int>("expectedX");
    QTest::newRow("6 px average") << 6 * 52 << 6;
    QTest::newRow("6.48 px rounds down") << 337 << 6;
    QTest::newRow("6.5 px rounds up") << 338 << 7;
  }
  void baseUnits() {
    QFETCH(int, sampleWidth);
    QFETCH(int, expectedX);
    const BaseUnits base = BaseUnitsFromMetrics(sampleWidth, 13);
    QCOMPARE(base.x, expectedX);
    QCOMPARE(base.y, 13);
    // A control of the main window in MS Sans Serif 8 pt units (6 x 13 px).
    QCOMPARE(MapDialogRect(Rect{7, 143, 389, 139}, BaseUnits{6, 13}), (Rect{11, 232, 584, 226}));
  }

  void optionGroups_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<std::vector<int>>("members");
    QTest::newRow("output extension") << 1022 << std::vector<int>{1022, 1023};
    QTest::newRow("laser on, across the edit box")
        << 1005 << std::vector<int>{1005, 1021, 1004, 1011};
    QTest::newRow("laser mode") << 1006 << std::vector<int>{1006, 1007};
    QTest::newRow("units, ended by the next group") << 1009 << std::vector<int>{1009, 1010};
    QTest::newRow("a check box starts none") << 1001 << std::vector<int>{};
  }
  void optionGroups() {
    QFETCH(int, first);
    QFETCH(std::vector<int>, members);
    QCOMPARE(OptionGroup(MainDialogTemplate(), first), members);
  }

  void parseUnsigned_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");
    QTest::newRow("zero") << "0" << true << 0u;
    QTest::newRow("blanks and tabs around") << " \t42 \t" << true << 42u;
    QTest::newRow("leading zeros") << "007" << true << 7u;
    QTest::newRow("largest") << "4294967295" << true << 4294967295u;
    QTest::newRow("one past the largest") << "4294967296" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("blanks only") << "   " << false << 0u;
    QTest::newRow("minus") << "-1" << false << 0u;
    QTest::newRow("plus") << "+1" << false << 0u;
    QTest::newRow("trailing letters") << "12a" << false << 0u;
    QTest::newRow("blank inside") << "1 2" << false << 0u;
    QTest::newRow("decimal point") << "1.5" << false << 0u;
  }
  void parseUnsigned() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint, value);
    const std::optional<uint32_t> parsed = ParseUnsigned(text.toStdString());
    QCOMPARE(parsed.has_value(), ok);
    if (ok) QCOMPARE(*parsed, value);
  }

  void rangeMessage() {
    QCOMPARE(QString::fromStdString(RangeMessage(Bounds{0, 10000})),
             QStringLiteral("Enter an integer between 0 and 10000."));
    QCOMPARE(QString::fromStdString(RangeMessage(Bounds{1, 10000})),
             QStringLiteral("Enter an integer between 1 and 10000."));
  }

  void skipProgramPath_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("rest");
    QTest::newRow("quoted program with blanks")
        << "\"C:\\Program Files\\tolvane.exe\" \"C:\\a b.tap\""
        << "\"C:\\a b.tap\"";
    QTest::newRow("plain program") << "tolvane.exe C:\\a.tap"
                                   << "C:\\a.tap";
    QTest::newRow("blanks and tabs after it") << "tolvane.exe \t  x.tap"
                                              << "x.tap";
    QTest::newRow("program only") << "tolvane.exe"
                                  << "";
    QTest::newRow("unterminated quote") << "\"C:\\tolvane.exe"
                                        << "";
    QTest::newRow("quote closes the path, not a blank") << "\"a b\"c.tap"
                                                        << "c.tap";
  }
  void skipProgramPath() {
    QFETCH(QString, commandLine);
    QFETCH(QString, rest);
    QCOMPARE(QString::fromStdString(std::string(SkipProgramPath(commandLine.toStdString()))), rest);
  }

  void quoteArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one with blanks") << QStringList{"a b.tap"} << "\"a b.tap\"";
    QTest::newRow("several") << QStringList{"/j/a.tap", "/j/b c.tap", "/j/$(x).tap"}
                             << "\"/j/a.tap\" \"/j/b c.tap\" \"/j/$(x).tap\"";
  }
  void quoteArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    const std::string quoted = QuoteArguments(FromList(arguments));
    QCOMPARE(QString::fromStdString(quoted), text);
    // The batch's own split gives the arguments back, blanks and all.
    QCOMPARE(ToList(tolvane::SplitCommandLine(quoted)), arguments);
  }

  void helpTextForm() {
    const QString text = QString::fromLatin1(kHelpText.data(), kHelpText.size());
    const QStringList paragraphs = text.split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(paragraphs.size(), 9);
    for (const QString& paragraph : paragraphs)
      QVERIFY2(paragraph.startsWith('\t'), qPrintable(paragraph));
    QVERIFY(paragraphs[2].contains(QStringLiteral("inserted.\r\n\tZ position")));
    QVERIFY(!text.endsWith('\n'));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 17);
  }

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
