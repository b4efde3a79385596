// Draws the application's own artwork at build time: the toolbar strips (six 83 x 34 images
// side by side, one per task button; Korean and English labels), the 630 x 472 background
// picture of the main view and the application icon (icon.png, icon-N.png at the desktop's
// sizes, and icon.ico for the Windows executable). Usage: velmora_art OUTDIR
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Each tool image is 83 x 34 and a strip holds six side by side, so a strip is 498 x 34;
// MakeToolbarStrip places image i at x = i * 83.
constexpr int kImageWidth = 83;
constexpr int kImageHeight = 34;
constexpr int kImageCount = 6;

// Colours shared by the toolbar pictograms and labels; the background and icon use their own
// literals.
const QColor kInk(0x1f, 0x3b, 0x5c);
const QColor kAccent(0x2f, 0x8f, 0xd8);
const QColor kWarm(0xf0, 0x8a, 0x24);
const QColor kGreen(0x3c, 0xa5, 0x5c);

// Qt takes the first listed family that is installed, so the CJK families come first for the
// Korean labels. A pixel size rather than a point size keeps the text the same number of pixels
// whatever the screen's resolution.
QFont LabelFont(int pixelSize, bool bold = true) {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Each tool image: a 30 x 30 pictogram on the left, the task's short name on the right, in a
// smaller size when a name (an English one) would not fit.
void DrawLabel(QPainter& p, const QString& text) {
  // The text area starts 4 px right of the 30-px pictogram and is 48 px wide (83 - 35) by the full
  // 34 px height.
  const QRect room(34, 0, kImageWidth - 35, kImageHeight);
  // Shrinks one pixel at a time from 12 px while the text is wider than 48 px, stopping at 8 px; a
  // name still too wide at 8 px is cut off by the clip rectangle MakeToolbarStrip sets.
  int size = 12;
  while (size > 8 && QFontMetrics(LabelFont(size)).horizontalAdvance(text) > room.width()) --size;
  p.setPen(kInk);
  p.setFont(LabelFont(size));
  p.drawText(room, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Pictograms draw in their image's own coordinates, left of the label area; the caller has already
// translated the painter to the image.
void DrawConnect(QPainter& p) {
  // A plug meeting a socket.
  p.setPen(QPen(kInk, 2));
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(3, 11, 11, 12), 2, 2);
  p.drawLine(QPointF(14, 14), QPointF(18, 14));
  p.drawLine(QPointF(14, 20), QPointF(18, 20));
  p.setBrush(kGreen);
  p.drawRoundedRect(QRectF(19, 9, 9, 16), 2, 2);
  p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 17), QPointF(1, 17));
  p.drawLine(QPointF(28, 17), QPointF(31, 17));
}

// A vertical light-to-dark fill, so the box reads as lit from above.
void DrawDriveBox(QPainter& p, const QRectF& box) {
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, QColor(0xe8, 0xee, 0xf5));
  fill.setColorAt(1, QColor(0xa9, 0xb8, 0xcb));
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(box, 2, 2);
}

void DrawDriverInfo(QPainter& p) {
  DrawDriveBox(p, QRectF(4, 5, 17, 24));
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawEllipse(QPointF(9, 10), 2, 2);
  p.setBrush(kWarm);
  p.drawEllipse(QPointF(15, 10), 2, 2);
  // an "i" badge
  p.setBrush(kAccent);
  p.setPen(QPen(Qt::white, 1.5));
  p.drawEllipse(QPointF(23, 22), 7, 7);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(23, 18.5), 1.3, 1.3);
  p.drawRect(QRectF(22, 20.5, 2, 6));
}

void DrawParameters(QPainter& p) {
  // Three sliders.
  const double knobs[3] = {9, 20, 13};
  // Tracks at y 8, 17 and 26; knobs centred at x 9, 20 and 13, the middle one in the warm colour.
  for (int i = 0; i < 3; ++i) {
    const double y = 8 + i * 9;
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, y), QPointF(28, y));
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(i == 1 ? kWarm : kAccent);
    p.drawRoundedRect(QRectF(knobs[i] - 3, y - 4, 6, 8), 1.5, 1.5);
  }
}

void DrawIo(QPainter& p) {
  // A terminal block with an arrow in and an arrow out.
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(0xd9, 0xe2, 0xec));
  p.drawRect(QRectF(9, 5, 13, 24));
  // Four terminals alternating warm and green, at y 9, 14.3, 19.6 and 24.9.
  for (int i = 0; i < 4; ++i) {
    p.setBrush(i % 2 ? kGreen : kWarm);
    p.drawEllipse(QPointF(15.5, 9 + i * 5.3), 2, 2);
  }
  // Arrow in at the upper left and arrow out at the lower right, each a shaft and two barbs
  // meeting at its tip.
  p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(1, 11), QPointF(8, 11));
  p.drawLine(QPointF(5, 8), QPointF(8, 11));
  p.drawLine(QPointF(5, 14), QPointF(8, 11));
  p.drawLine(QPointF(23, 23), QPointF(31, 23));
  p.drawLine(QPointF(28, 20), QPointF(31, 23));
  p.drawLine(QPointF(28, 26), QPointF(31, 23));
}

void DrawMovingTest(QPainter& p) {
  // A motor with a turning arrow.
  p.setPen(QPen(kInk, 1.5));
  QLinearGradient body(QPointF(0, 9), QPointF(0, 27));
  body.setColorAt(0, QColor(0xc7, 0xd1, 0xdc));
  body.setColorAt(0.5, QColor(0xf4, 0xf7, 0xfa));
  body.setColorAt(1, QColor(0x8c, 0x9b, 0xad));
  p.setBrush(body);
  p.drawRect(QRectF(3, 10, 17, 16));
  p.setBrush(kInk);
  p.drawRect(QRectF(20, 16, 6, 4));
  p.setPen(QPen(kWarm, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // drawArc takes angles in sixteenths of a degree: the arc starts at 60 degrees and sweeps 240
  // degrees counter-clockwise. Its start point on the ellipse is about (28.3, 8.5), which is where
  // the two arrowhead strokes meet.
  p.drawArc(QRectF(20, 7, 11, 22), 60 * 16, 240 * 16);
  p.drawLine(QPointF(28.5, 8.5), QPointF(30.5, 4.5));
  p.drawLine(QPointF(28.5, 8.5), QPointF(24.5, 7));
}

void DrawSequence(QPainter& p) {
  // Numbered steps linked by arrows.
  p.setPen(QPen(kInk, 1.2));
  for (int i = 0; i < 3; ++i) {
    // Steps rise to the right: squares at (2, 22), (12, 14) and (22, 6), the top one green.
    const QRectF step(2 + i * 10, 22 - i * 8, 8, 8);
    p.setBrush(i == 2 ? kGreen : kAccent);
    p.drawRect(step);
  }
  p.setPen(QPen(kWarm, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6, 20), QPointF(10, 16));
  p.drawLine(QPointF(16, 12), QPointF(20, 8));
  p.drawLine(QPointF(26, 30), QPointF(31, 30));
}

// The Korean UI's labels, and the English UI's (toolbar-en.png).
constexpr const char* kKoreanLabels[] = {"연결", "드라이버", "파라메타", "I/O", "테스트", "시퀀스"};
constexpr const char* kEnglishLabels[] = {"Connect", "Driver", "Params", "I/O", "Test", "Sequence"};

QImage MakeToolbarStrip(const char* const (&labels)[kImageCount]) {
  // Premultiplied ARGB cleared to transparent, so only the drawn shapes cover whatever lies behind
  // the toolbar.
  QImage strip(kImageWidth * kImageCount, kImageHeight, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  using Draw = void (*)(QPainter&);
  // Same order as the label arrays: picture i and label i share image i.
  const Draw pictures[kImageCount] = {DrawConnect,    DrawDriverInfo, DrawParameters,
                                      DrawIo,         DrawMovingTest, DrawSequence};
  for (int i = 0; i < kImageCount; ++i) {
    // save/restore undoes the translate and clip after each image. translate is relative, so
    // without the restore image 2 would land at 83 + 166 instead of 166; the clip keeps a long
    // label or a stroke out of its neighbour.
    p.save();
    p.translate(i * kImageWidth, 0);
    p.setClipRect(0, 0, kImageWidth, kImageHeight);
    pictures[i](p);
    // The label literals are UTF-8 (the Korean ones need it), hence fromUtf8.
    DrawLabel(p, QString::fromUtf8(labels[i]));
    p.restore();
  }
  return strip;
}

// The front of a drive: horizontal shading across the case, a display with its bus ID, two lamps
// and a terminal block.
void DrawBackgroundDrive(QPainter& p, const QRectF& box, int id, bool running) {
  QLinearGradient fill(box.topLeft(), box.topRight());
  fill.setColorAt(0, QColor(0x5d, 0x6f, 0x86));
  fill.setColorAt(0.45, QColor(0x8e, 0xa2, 0xba));
  fill.setColorAt(1, QColor(0x4a, 0x5a, 0x6f));
  p.setPen(QPen(QColor(0x1b, 0x2a, 0x3d), 2));
  p.setBrush(fill);
  p.drawRoundedRect(box, 6, 6);
  // display window with the drive number
  const QRectF display(box.left() + 14, box.top() + 16, box.width() - 28, 34);
  p.setBrush(QColor(0x12, 0x22, 0x18));
  p.drawRoundedRect(display, 3, 3);
  p.setPen(QColor(0x7d, 0xf5, 0x9a));
  p.setFont(LabelFont(22));
  // The ID is zero-padded to two digits: 7 is shown as "ID 07".
  p.drawText(display, Qt::AlignCenter, QStringLiteral("ID %1").arg(id, 2, 10, QLatin1Char('0')));
  // status lamps
  p.setPen(Qt::NoPen);
  // The left lamp is bright only for a running drive; the right lamp is always lit.
  p.setBrush(running ? QColor(0x4c, 0xe0, 0x6c) : QColor(0x2e, 0x4b, 0x33));
  p.drawEllipse(QPointF(box.left() + 22, box.top() + 66), 5, 5);
  p.setBrush(QColor(0xff, 0xb3, 0x3b));
  p.drawEllipse(QPointF(box.left() + 40, box.top() + 66), 5, 5);
  // terminal block
  p.setBrush(QColor(0x2a, 0x36, 0x44));
  p.drawRect(QRectF(box.left() + 12, box.bottom() - 46, box.width() - 24, 30));
  p.setBrush(QColor(0xb8, 0xc2, 0xce));
  // Five terminals evenly spread: in a 100-px box they are (100 - 44) / 4 = 14 px apart, from left
  // + 22 to left + 78.
  for (int i = 0; i < 5; ++i)
    p.drawEllipse(QPointF(box.left() + 22 + i * (box.width() - 44) / 4, box.bottom() - 31), 4,
                  4);
}

void DrawBackgroundMotor(QPainter& p, const QPointF& centre) {
  QLinearGradient body(QPointF(0, centre.y() - 28), QPointF(0, centre.y() + 28));
  body.setColorAt(0, QColor(0x9a, 0xa7, 0xb6));
  body.setColorAt(0.5, QColor(0xe9, 0xee, 0xf3));
  body.setColorAt(1, QColor(0x6b, 0x78, 0x88));
  p.setPen(QPen(QColor(0x1b, 0x2a, 0x3d), 2));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(centre.x() - 28, centre.y() - 28, 56, 56), 5, 5);
  p.setBrush(QColor(0x3a, 0x46, 0x55));
  p.drawEllipse(centre, 13, 13);
  p.setBrush(QColor(0xd5, 0xdc, 0xe4));
  p.drawEllipse(centre, 4, 4);
}

QImage MakeBackground() {
  // Opaque RGB32 needs no clearing, since the sky gradient covers the whole image first.
  QImage image(630, 472, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient sky(QPointF(0, 0), QPointF(0, 472));
  sky.setColorAt(0, QColor(0x0f, 0x2a, 0x4a));
  sky.setColorAt(0.6, QColor(0x1d, 0x4f, 0x7f));
  sky.setColorAt(1, QColor(0x2c, 0x6e, 0xa6));
  p.fillRect(image.rect(), sky);

  // a faint engineering grid
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  // Lines every 21 px at alpha 18 of 255, across the whole picture.
  for (int x = 0; x < 630; x += 21) p.drawLine(x, 0, x, 472);
  for (int y = 0; y < 472; y += 21) p.drawLine(0, y, 630, y);

  // a soft glow behind the title
  QRadialGradient glow(QPointF(315, 120), 260);
  glow.setColorAt(0, QColor(0x6f, 0xb8, 0xff, 70));
  glow.setColorAt(1, QColor(0x6f, 0xb8, 0xff, 0));
  p.fillRect(image.rect(), glow);

  p.setPen(Qt::white);
  p.setFont(LabelFont(54));
  p.drawText(QRect(0, 56, 630, 80), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("Velmora"));
  p.setPen(QColor(0xc8, 0xe1, 0xfa));
  p.setFont(LabelFont(17, false));
  p.drawText(QRect(0, 134, 630, 30), Qt::AlignHCenter | Qt::AlignVCenter,
             QStringLiteral("Closed-loop stepper drive service tool"));

  // the bus: link device, cable and three drives with their motors
  const double busY = 250;
  // The bus runs at y 250 from x 90 to 560, starting inside the link box (x 30 to 104).
  p.setPen(QPen(QColor(0xff, 0xb3, 0x3b), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(90, busY), QPointF(560, busY));

  const QRectF link(30, busY - 34, 74, 68);
  QLinearGradient linkFill(link.topLeft(), link.bottomLeft());
  linkFill.setColorAt(0, QColor(0xff, 0xd2, 0x85));
  linkFill.setColorAt(1, QColor(0xd8, 0x80, 0x1f));
  p.setPen(QPen(QColor(0x3a, 0x22, 0x05), 2));
  p.setBrush(linkFill);
  p.drawRoundedRect(link, 8, 8);
  p.setPen(QColor(0x3a, 0x22, 0x05));
  p.setFont(LabelFont(15));
  p.drawText(link, Qt::AlignCenter, QStringLiteral("LINK"));

  const int ids[3] = {1, 3, 7};
  // Drives at x 160, 310 and 460, each 100 wide. The drop from the bus and the cable to the motor
  // both run at x + 50 (210, 360, 510), which is where the motors are centred. The middle drive
  // (ID 3) is drawn as not running.
  for (int i = 0; i < 3; ++i) {
    const double x = 160 + i * 150;
    p.setPen(QPen(QColor(0xff, 0xb3, 0x3b), 3));
    p.drawLine(QPointF(x + 50, busY), QPointF(x + 50, busY + 12));
    DrawBackgroundDrive(p, QRectF(x, busY + 12, 100, 150), ids[i], i != 1);
    p.setPen(QPen(QColor(0xc8, 0xe1, 0xfa), 3));
    p.drawLine(QPointF(x + 50, busY + 162), QPointF(x + 50, busY + 172));
  }
  // Motors are centred at y = 250 + 198 = 448, below the drive cables.
  for (int i = 0; i < 3; ++i) DrawBackgroundMotor(p, QPointF(210 + i * 150, busY + 198));
  return image;
}

// Drawn on a 32-unit grid and scaled, so every size is the same picture.
QImage MakeIcon(int size = 32) {
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling by size / 32 maps the 32-unit drawing onto any size: 256 gives a factor of 8, so the
  // body rectangle runs from 8 to 248 px.
  p.scale(size / 32.0, size / 32.0);
  QLinearGradient fill(QPointF(0, 0), QPointF(0, 32));
  fill.setColorAt(0, QColor(0x2f, 0x8f, 0xd8));
  fill.setColorAt(1, QColor(0x0f, 0x2a, 0x4a));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QPainterPath v;
  v.moveTo(7, 8);
  v.lineTo(16, 25);
  v.lineTo(25, 8);
  p.setPen(QPen(QColor(0xff, 0xb3, 0x3b), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(v);
  return icon;
}

bool Save(const QImage& image, const QString& path) {
  // PNG is forced whatever the extension. A failure is printed to stderr and returned, so main can
  // stop.
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "velmora_art: cannot write %s\n", qPrintable(path));
  return false;
}

// The Windows icon file: one PNG image per size, which Windows reads from Vista on. The
// header is six bytes (reserved, type 1, count), then one 16-byte entry per image, then the
// images; a width or height of 256 is written as 0.
bool SaveIco(const QString& path) {
  QByteArray header;
  QByteArray images;
  // Little-endian writers: put16 appends the low byte first, and put32 writes two put16 halves,
  // low half first; 86 becomes 56 00 00 00.
  const auto put16 = [](QByteArray& b, int v) {
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
  };
  const auto put32 = [&](QByteArray& b, qint64 v) {
    put16(b, int(v & 0xffff));
    put16(b, int((v >> 16) & 0xffff));
  };
  // Five images make a header of 6 + 16 * 5 = 86 bytes, so the first PNG starts at offset 86 and
  // each later one at the previous offset plus the previous PNG's length.
  const int sizes[] = {16, 24, 32, 48, 256};
  const int count = int(std::size(sizes));
  put16(header, 0);
  put16(header, 1);
  put16(header, count);
  qint64 offset = 6 + 16 * count;
  for (int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    // Each size is rendered to a PNG in memory; a failure returns before the file is opened, so no
    // partial icon.ico is written.
    if (!buffer.open(QIODevice::WriteOnly) || !MakeIcon(size).save(&buffer, "PNG")) return false;
    // Width and height are single bytes, so 256 is stored as 0.
    header.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
    header.append(char(0)).append(char(0));  // no palette, reserved
    put16(header, 1);                         // colour planes
    put16(header, 32);                        // bits per pixel
    put32(header, png.size());
    put32(header, offset);
    offset += png.size();
    images.append(png);
  }
  QFile file(path);
  // Header and images are written in one piece; a short write counts as a failure.
  if (file.open(QIODevice::WriteOnly) && file.write(header + images) == header.size() + images.size())
    return true;
  std::fprintf(stderr, "velmora_art: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A QGuiApplication has to exist before fonts and text painting can be used. Exit code 2 means
  // wrong usage and 1 means a failed folder or file.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora_art OUTDIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath creates missing parent folders and also succeeds when the folder already exists.
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "velmora_art: cannot create %s\n", argv[1]);
    return 1;
  }
  // && stops at the first file that fails, so the files after it are not written and the program
  // exits with 1.
  const bool ok = Save(MakeToolbarStrip(kKoreanLabels),
                       out.filePath(QStringLiteral("toolbar.png"))) &&
                  Save(MakeToolbarStrip(kEnglishLabels),
                       out.filePath(QStringLiteral("toolbar-en.png"))) &&
                  Save(MakeBackground(), out.filePath(QStringLiteral("background.png"))) &&
                  Save(MakeIcon(), out.filePath(QStringLiteral("icon.png"))) &&
                  SaveIco(out.filePath(QStringLiteral("icon.ico")));
  if (!ok) return 1;
  // The desktop entry's icon in the hicolor theme's sizes.
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    if (!Save(MakeIcon(size), out.filePath(QStringLiteral("icon-%1.png").arg(size)))) return 1;
  }
  return 0;
}
