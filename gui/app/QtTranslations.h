#pragma once

namespace velmora {

// Installs Qt's own Korean texts (standard buttons, file dialogs) for the whole application:
// from the copy built into the program when there is one (the static Windows build, whose
// Qt folder is not on the user's machine), else from the Qt installation. False when neither
// could be loaded; the application then runs with Qt's English texts.
bool InstallQtTranslations();

}  // namespace velmora
