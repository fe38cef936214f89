#include <QApplication>

#include <cstdio>

#include "admin/MainWindow.h"
#include "driver/setup/ui/GuiStart.h"
#include "platform/TrustedPath.h"

int main(int argc, char** argv) {
    // Run as root with another user's environment, Qt loads nothing it names.
    const auto application = GuiStart::make(argc, argv, TrustedPath::keepsRootRules());
    if (application == nullptr) {
        std::fprintf(stderr, "Quillmark: %s\n", GuiStart::refusal());
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    // Ties the windows to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("com.vorlanworks.quillmark"));
    return MainWindow::run(PrivilegedRequest::helperSender());
}
