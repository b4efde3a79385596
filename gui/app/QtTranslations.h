#pragma once

class QTranslator;

namespace velmora {

// Qt's own Korean texts (standard buttons, file dialogs), not yet installed: from the copy
// built into the program when there is one (the static Windows build, whose Qt folder is not
// on the user's machine), else from the Qt installation. Null when neither could be loaded;
// the caller owns it.
QTranslator* LoadQtKoreanTranslation();

}  // namespace velmora
