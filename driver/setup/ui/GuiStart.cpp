#include "driver/setup/ui/GuiStart.h"

#include <unistd.h>

#include <QFontDatabase>
#include <QLibraryInfo>
#include <QStyle>

#include <string>
#include <vector>

#include "platform/AllowedEnvironment.h"
#include "platform/ProcessPrivileges.h"

namespace {

// For its life, the process's environment holds only the allowed entries.
// The arrays are swapped whole, so that a getenv on another thread reads
// one or the other. Should anybody set a variable meanwhile, the C library
// may have moved the saved array: a copy of its entries, which it never
// frees, comes back instead.
class CutEnvironment {
  public:
    CutEnvironment() : saved_(environ), kept_(AllowedEnvironment::entries(environ)) {
        for (char** entry = saved_; entry != nullptr && *entry != nullptr; ++entry) {
            entries_.push_back(*entry);
        }
        entries_.push_back(nullptr);
        for (std::string& entry : kept_) {
            cut_.push_back(entry.data());
        }
        cut_.push_back(nullptr);
        environ = cut_.data();
    }
    ~CutEnvironment() {
        if (environ == cut_.data()) {
            environ = saved_;
            return;
        }
        // Kept for the rest of the process: it is the environment now.
        environ = (new std::vector<char*>(entries_))->data();
    }
    CutEnvironment(const CutEnvironment&) = delete;
    CutEnvironment& operator=(const CutEnvironment&) = delete;

  private:
    char** saved_;
    std::vector<std::string> kept_;
    std::vector<char*> entries_;
    std::vector<char*> cut_;
};

}  // namespace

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
        const CutEnvironment cut;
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
