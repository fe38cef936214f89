#pragma once

#include <QApplication>

#include <memory>

// Starts the process's QApplication, never in a set-user-ID or
// set-group-ID process, where Qt would end the whole program.
//
// Where root's rules hold, the environment may be another user's (sudo -E,
// su -m), and what it names would run as root. Qt then takes its plugins
// from its own plugin folder alone, and starts while the environment is cut
// to what AllowedEnvironment passes: no variable naming a plugin, platform
// plugin, style, theme, font, configuration, log setting, keyboard table or
// home reaches Qt or the libraries it starts (fontconfig, xkbcommon). The
// environment is the host's: the same one comes back once the application
// stands, and its other threads see the cut one meanwhile.
class GuiStart {
  public:
    // Why no application may start in this process; null when one may.
    static const char* refusal();
    // The application over argc and argv, which must outlive it; null when
    // refused.
    static std::unique_ptr<QApplication> make(int& argc, char** argv, bool rootRules);
};
