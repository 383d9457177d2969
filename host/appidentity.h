#pragma once

#include <QIcon>
#include <QString>

namespace Kasumiba::Host {

// What --version prints: the product name and its version.
QString versionText();

// Whether the command line asks for the version, which is answered before any display or
// other copy of the program is looked for.
bool versionRequested(int argc, char **argv);

// The icon in every size it is drawn in, for windows.
QIcon applicationIcon();

// Names the application, its version and its desktop entry (so that desktops match its window
// with the entry), and gives its windows the icon. Needs the QApplication.
void applyApplicationIdentity();

} // namespace Kasumiba::Host
