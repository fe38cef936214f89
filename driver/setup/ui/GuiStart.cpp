#include "driver/setup/ui/GuiStart.h"

#include <unistd.h>

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QStyle>

#include "platform/AllowedEnvironment.h"
#include "platform/ProcessPrivileges.h"

const char* GuiStart::refusal() {
    return ProcessPrivileges::raised()
               ? "a set-user-ID or set-group-ID program starts no graphical interface"
               : nullptr;
}

std::unique_ptr<QApplication> GuiStart::make(int& argc, char** argv, bool rootRules) {
    if (refusal() != nullptr) {
        return nullptr;
    }
    if (!rootRules) {
        return std::make_unique<QApplication>(argc, argv);
    }
    // Asked before any application exists, Qt names its own folder: no
    // qt.conf beside the program is read yet. Paths once set are kept
    // whatever the environment says.
    const QStringList ownPlugins{QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    QCoreApplication::setLibraryPaths(ownPlugins);
    std::unique_ptr<QApplication> application;
    {
        const AllowedEnvironment::Scope cut;
        application = std::make_unique<QApplication>(argc, argv);
        // Fonts and the style are chosen while the environment is cut.
        QFontDatabase::families();
        QApplication::style();
    }
    // The application added its program's folder: later plugins (image
    // formats, icon engines, accessibility) come from Qt's own folder too.
    QCoreApplication::setLibraryPaths(ownPlugins);
    return application;
}
