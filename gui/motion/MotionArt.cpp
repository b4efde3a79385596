/*
 * Draws the moving test's fixed artwork with QPainter and returns each result by value: a
 * speed-profile chart on a white pixmap, a ringed lamp whose fill depends on its state, and the
 * window's label font.
 */
#include "gui/motion/MotionArt.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

QPixmap SpeedProfilePicture() {
  QPixmap picture(144, 57);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  // Time axis and speed axis.
  p.drawLine(6, 50, 140, 50);
  p.drawLine(6, 50, 6, 4);
  // Start speed, ramp up, plateau at the target speed, ramp down.
  QPainterPath path;
  path.moveTo(10, 50);
  path.lineTo(10, 42);
  path.lineTo(44, 10);
  path.lineTo(102, 10);
  path.lineTo(134, 42);
  path.lineTo(134, 50);
  p.fillPath(path, QColor(190, 215, 255));
  p.setPen(QPen(QColor(0, 0, 160), 2));
  p.drawPath(path);
  // Dashed verticals mark where the plateau begins and ends.
  p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
  p.drawLine(44, 10, 44, 50);
  p.drawLine(102, 10, 102, 50);
  return picture;
}

QPixmap LampPicture(bool lit) {
  QPixmap lamp(12, 12);
  // Transparent, so the corners outside the circle show whatever lies beneath.
  lamp.fill(Qt::transparent);
  QPainter p(&lamp);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(lit ? QColor(255, 0, 0) : QColor(255, 255, 255));
  // The half-pixel offset puts the 1-pixel ring on pixel centres, so the 12 x 12 pixmap does not
  // clip it.
  p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
  return lamp;
}

QFont MotionLabelFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace velmora
