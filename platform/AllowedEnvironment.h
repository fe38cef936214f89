#pragma once

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a process keeping root's rules lets a toolkit it starts, or a
// desktop program it runs, see of an environment that may be another
// user's (sudo -E, su -m): the display to reach, the language and the name
// of Qt's platform plugin. No variable naming a file, folder, plugin,
// program or home passes. Header only: the dialog module, which links no
// platform library, uses it too.
class AllowedEnvironment {
  public:
    // The entries ("NAME=value") of a null-terminated environment that
    // pass, as they pass.
    static std::vector<std::string> entries(char* const* environment) {
        std::vector<std::string> kept;
        for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
            if (std::optional<std::string> passed = allowed(*entry)) {
                kept.push_back(std::move(*passed));
            }
        }
        return kept;
    }

    // For its life, the process's environment holds only the entries that
    // pass. The arrays are swapped whole, so that a getenv on another
    // thread reads one or the other. Should anybody set a variable
    // meanwhile, the C library may have moved the saved array: a copy of
    // its entries, which it never frees, comes back instead.
    class Scope {
      public:
        Scope() : saved_(environ), kept_(entries(environ)) {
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
        ~Scope() {
            if (environ == cut_.data()) {
                environ = saved_;
                return;
            }
            // Kept for the rest of the process: it is the environment now.
            auto* copy = new char*[entries_.size()];
            std::copy(entries_.begin(), entries_.end(), copy);
            environ = copy;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        char** saved_;
        std::vector<std::string> kept_;
        std::vector<char*> entries_;
        std::vector<char*> cut_;
    };

  private:
    enum class Kept {
        Whole,
        Name,        // without a slash: glibc loads a locale named by a path
        PluginName,  // cut before its arguments, which may name files
    };
    struct Row {
        std::string_view name;
        bool prefix;
        Kept kept;
    };
    static constexpr Row kRows[] = {
        {"DISPLAY", false, Kept::Whole},    {"WAYLAND_DISPLAY", false, Kept::Whole},
        {"XAUTHORITY", false, Kept::Whole}, {"XDG_RUNTIME_DIR", false, Kept::Whole},
        {"LANG", false, Kept::Name},        {"LANGUAGE", false, Kept::Name},
        {"LC_", true, Kept::Name},          {"QT_QPA_PLATFORM", false, Kept::PluginName},
    };

    static std::optional<std::string> allowed(std::string_view entry) {
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = entry.substr(0, equals);
        std::string_view value = entry.substr(equals + 1);
        for (const Row& row : kRows) {
            if (row.prefix ? name.rfind(row.name, 0) != 0 : name != row.name) {
                continue;
            }
            if (row.kept == Kept::PluginName) {
                value = value.substr(0, value.find(':'));
            }
            if (row.kept != Kept::Whole && value.find('/') != std::string_view::npos) {
                return std::nullopt;
            }
            return std::string(name) + "=" + std::string(value);
        }
        return std::nullopt;
    }
};
