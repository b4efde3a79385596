#pragma once

#include <QString>
#include <memory>

#include "core/firmware/FirmwareImage.h"

class QLineEdit;
class QProgressBar;
class QWidget;

namespace velmora {

// What the two download windows share.

// FILE LOAD: asks for a *.bin file and reads it; a file that does not open shows
// "FILE OPEN ERROR !", one that opened but holds no whole word (or is too large) says so; either
// keeps the earlier image. On success fills the checksum ("0x%lx") and
// file name fields and sets the progress to 0. Null when nothing new was loaded.
std::shared_ptr<const FirmwareImage> LoadImageWithPrompt(QWidget* owner, QLineEdit* fileName,
                                                         QLineEdit* checksum,
                                                         QProgressBar* progress);

// Read-only field named after its control id ("edit1023").
QLineEdit* MakeField(QWidget* parent, int id);
// Closing while a download runs: "Warning", Yes/No; true for Yes.
bool ConfirmStopDownload(QWidget* owner);

}  // namespace velmora
