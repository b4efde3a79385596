// The CRC calculator: byte-field reading rules, DATA NUM enabling the fields, CAL results.

#include <QLineEdit>
#include <QPushButton>

#include "tests/gui/GuiTestSupport.h"
#include "gui/app/CCrccal.h"
#include "gui/common/Prompts.h"
#include "core/link/Crc16.h"

using namespace velmora;

class CrcCalculatorTest : public QObject {
  Q_OBJECT

 private slots:
  // These rows show how FieldValue reads a field. The first two characters are read as hex digits,
  // and a non-hex character counts as 0. A single character is the whole value. With three or more
  // characters only the first is read. For example "G5" gives 0*16+5 = 0x05 and "123" gives 0x01.
  void fieldValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("two digits, lower case") << "bb" << 0xBB;
    QTest::newRow("mixed case") << "fF" << 0xFF;
    QTest::newRow("zero counts 0") << "0F" << 0x0F;
    QTest::newRow("one character") << "7" << 0x07;
    QTest::newRow("one letter") << "a" << 0x0A;
    QTest::newRow("three characters: first only") << "123" << 0x01;
    QTest::newRow("non-digit counts 0") << "G5" << 0x05;
    QTest::newRow("all non-digits") << "zz" << 0;
    QTest::newRow("empty") << "" << 0;
    // Upper-casing never changes the length: "ß" and the ligature "ﬀ" stay one character.
    QTest::newRow("sharp s is one character") << QStringLiteral("ß") << 0;
    QTest::newRow("ff ligature is one character") << QStringLiteral("\uFB00") << 0;
    // "ß5" is read as two characters, a non-digit and then 5, so the value is 0x05. If the text
    // were upper-cased to "SS5" first, it would have three characters, and only the first 'S'
    // would be read, giving 0.
    QTest::newRow("sharp s then digit") << QStringLiteral("ß5") << 0x05;
  }
  void fieldValue() {
    QFETCH(QString, text);
    QFETCH(int, value);
    // The cast to int lets FieldValue's result be compared with the int column of the row.
    QCOMPARE(int(CCrccal::FieldValue(text)), value);
  }

  // Each row gives the DATA NUM text, the eight field texts, how many fields must end up enabled,
  // and the CRC low and high bytes as two lower-case hex digits.
  void calculate_data() {
    QTest::addColumn<QString>("dataNum");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("enabledFields");
    QTest::addColumn<QString>("crcLow");
    QTest::addColumn<QString>("crcHigh");
    // Fields 4 to 8 hold text that would change the CRC if it were read. The "three bytes" row can
    // therefore only pass if disabled fields are left out.
    const QStringList junk = {"", "", "", "ff", "12", "34", "56", "78"};
    QStringList frame = junk;
    frame[0] = "01";
    frame[1] = "64";
    frame[2] = "00";
    // 01 64 00 -> 0xC00A; fields 4-8 take no part.
    QTest::newRow("three bytes") << "3" << frame << 3 << "0a" << "c0";
    // Eight zero bytes from empty fields: 0x0B40, the high byte with its leading zero.
    QTest::newRow("nothing typed, eight bytes") << "8" << QStringList(8, "") << 8 << "40" << "0b";
    // DATA NUM 0 disables every field yet CAL still covers all eight.
    QTest::newRow("zero means eight") << "0" << QStringList(8, "") << 0 << "40" << "0b";
    // 200 still fits in a byte, so it is accepted and capped at eight fields and eight bytes. By
    // contrast, 256 is refused outright, as dataNumOutsideAByteIsRefused shows.
    QTest::newRow("above eight means eight") << "200" << QStringList(8, "") << 8 << "40" << "0b";
    // One byte 0x01: CRC 0x807E.
    QTest::newRow("one byte") << "1" << QStringList({"1", "", "", "", "", "", "", ""}) << 1
                              << "7e" << "80";
    // The typed rules: bb, 7, 123, G5 and an empty field are BB 07 01 05 00.
    QTest::newRow("typed rules") << "5" << QStringList({"bb", "7", "123", "G5", "", "", "", ""})
                                 << 5 << ExpectedLow({0xBB, 0x07, 0x01, 0x05, 0x00})
                                 << ExpectedHigh({0xBB, 0x07, 0x01, 0x05, 0x00});
  }
  // The test first checks the fresh dialog: DATA NUM is "8" and all eight fields are enabled. It
  // then types the row's values and clicks CAL. The low byte is read from edit1213 and the high
  // byte from edit1211, and both must be read-only.
  void calculate() {
    QFETCH(QString, dataNum);
    QFETCH(QStringList, fields);
    QFETCH(int, enabledFields);
    QFETCH(QString, crcLow);
    QFETCH(QString, crcHigh);
    CCrccal dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CRC Calculator"));
    QCOMPARE(Edit(dialog, 1212)->text(), QStringLiteral("8"));
    for (int i = 0; i < 8; ++i) QVERIFY(Edit(dialog, 1203 + i)->isEnabled());

    // DATA NUM is set before the fields. That way the enabled check inside the loop already
    // reflects the new count.
    Edit(dialog, 1212)->setText(dataNum);
    for (int i = 0; i < 8; ++i) {
      Edit(dialog, 1203 + i)->setText(fields[i]);
      QCOMPARE(Edit(dialog, 1203 + i)->isEnabled(), i < enabledFields);
    }
    dialog.findChild<QPushButton*>("button1127")->click();
    QCOMPARE(Edit(dialog, 1213)->text(), crcLow);
    QCOMPARE(Edit(dialog, 1211)->text(), crcHigh);
    QVERIFY(Edit(dialog, 1213)->isReadOnly());
    QVERIFY(Edit(dialog, 1211)->isReadOnly());
  }

  // A value that does not fit in a byte raises exactly one prompt and leaves the previous count in
  // force. With a count of 2, edit1203 and edit1204 stay enabled and edit1205 does not. Clearing
  // the field changes nothing and prompts nothing.
  void dataNumOutsideAByteIsRefused() {
    CCrccal dialog;
    PromptRecorder prompts;
    Edit(dialog, 1212)->setText("2");
    Edit(dialog, 1212)->setText("256");
    QCOMPARE(prompts.Messages().size(), size_t(1));
    QCOMPARE(dialog.DataNum(), 2);  // the previous value stays in use
    QVERIFY(Edit(dialog, 1204)->isEnabled());
    QVERIFY(!Edit(dialog, 1205)->isEnabled());
    Edit(dialog, 1212)->setText("");
    QCOMPARE(dialog.DataNum(), 2);
    QVERIFY(prompts.Messages().size() == 1);
  }

  // button1128 hides the dialog.
  void closeButtonCloses() {
    CCrccal dialog;
    dialog.show();
    dialog.findChild<QPushButton*>("button1128")->click();
    QVERIFY(!dialog.isVisible());
  }

  // Enter in a field ends the dialog as OK without computing; on a focused CAL it computes.
  void enterKey() {
    CCrccal dialog;
    dialog.show();
    // The dialog must be the active window before the key clicks, or the keys would not reach the
    // focused widget.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* cal = dialog.findChild<QPushButton*>("button1127");
    cal->setFocus();
    QTest::keyClick(cal, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    // With all fields empty and the default count of 8, the result is the CRC of eight zero bytes,
    // 0x0B40, whose high byte is "0b".
    QCOMPARE(Edit(dialog, 1211)->text(), QStringLiteral("0b"));

    // The high byte is cleared here, so the final isEmpty check proves that Enter in a field did
    // not compute.
    Edit(dialog, 1211)->clear();
    Edit(dialog, 1203)->setFocus();
    QTest::keyClick(Edit(dialog, 1203), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(Edit(dialog, 1211)->text().isEmpty());
  }

 private:
  // Finds a widget by its object name "edit<id>". The result is null if there is no such edit.
  static QLineEdit* Edit(QWidget& dialog, int id) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
  }
  // Crc16 takes a length and a pointer, so the bytes are copied into a vector first.
  static std::uint16_t Crc(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> data(bytes);
    return Crc16(data.size(), data.data());
  }
  // The format matches the dialog's text. For example, 0xC00A gives "0a" here and "c0" from
  // ExpectedHigh.
  static QString ExpectedLow(std::initializer_list<std::uint8_t> bytes) {
    return QString::asprintf("%02x", Crc(bytes) & 0xFF);
  }
  static QString ExpectedHigh(std::initializer_list<std::uint8_t> bytes) {
    return QString::asprintf("%02x", Crc(bytes) >> 8);
  }
};

// QTEST_MAIN provides main(). The .moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(CrcCalculatorTest)
#include "tst_crc_calculator.moc"
