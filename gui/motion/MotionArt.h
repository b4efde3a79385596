#pragma once

#include <QFont>
#include <QPixmap>

namespace velmora {

// The moving test's pictures, drawn once: the 144 x 57 trapezoid speed profile and the 12 x 12
// lamps (red when lit, white with a black ring when dark).
QPixmap SpeedProfilePicture();
QPixmap LampPicture(bool lit);

// The motion windows' label font: 15 pixels high, weight 600.
QFont MotionLabelFont();

}  // namespace velmora
