// Text on the platform the program runs on: faces with Korean glyphs, and Qt's own Korean
// texts. Each failure here is silent in use: a platform without fonts draws empty labels,
// and a translation not found leaves Qt's buttons in English.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

#include "gui/app/UiLanguage.h"
#include "gui/common/DisplayFont.h"

using namespace velmora;

class PlatformTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void koreanFacesAreInstalled() {
    const QStringList faces = QFontDatabase::families(QFontDatabase::Korean);
    QVERIFY2(!faces.isEmpty(), "no face with Korean glyphs");
  }

  // The application font (the default face, then the Korean faces) gives Hangul real glyphs:
  // a face that lacks them draws boxes of some width, so the raw font is asked as well.
  void hangulHasGlyphsOfNonZeroWidth() {
    QFont font = QApplication::font();
    font.setFamilies(KoreanFontFamilies(font.family()));
    const QString text = QStringLiteral("통신 에러");
    QVERIFY(QFontMetrics(font).horizontalAdvance(text) > 0);
    bool someFaceHasIt = false;
    for (const QString& family : KoreanFontFamilies(font.family())) {
      const QRawFont raw = QRawFont::fromFont(QFont(family), QFontDatabase::Korean);
      if (raw.isValid() && raw.supportsCharacter(QChar(0xD1B5))) someFaceHasIt = true;  // 통
    }
    QVERIFY2(someFaceHasIt, "none of the Korean faces the application asks for is installed");
  }

  // Drawn text leaves ink: a font engine that loads faces but draws nothing passes the checks
  // above.
  void hangulLabelIsDrawn() {
    QLabel label(QStringLiteral("통신 에러"));
    QFont font = QApplication::font();
    font.setFamilies(KoreanFontFamilies(font.family()));
    label.setFont(font);
    label.resize(200, 40);
    const QImage image = label.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != background) ++ink;
    QVERIFY2(ink > 20, "the label's text left no ink");
  }

  void standardButtonsSpeakKorean() {
    QVERIFY(ApplyUiLanguage(Language::Korean));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("취소"));
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("확인"));
  }
};

QTEST_MAIN(PlatformTextsTest)
#include "tst_platform_texts.moc"
