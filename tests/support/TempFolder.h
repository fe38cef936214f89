#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// A private folder of the test's own (mkdtemp below $TMPDIR, else /tmp),
// removed with its owner by the process that made it (not by a forked child
// that exits): no name another user could have prepared.
class TempFolder {
  public:
    explicit TempFolder(const std::string& stem = "morvanex-test") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + stem + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp " + pattern);
        }
        path_ = pattern;
    }
    ~TempFolder() {
        if (getpid() == maker_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    pid_t maker_ = getpid();
};
