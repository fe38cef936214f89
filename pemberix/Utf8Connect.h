#pragma once

#include <string_view>

namespace pemberix {

// A connect whose caller speaks UTF-8 whatever the host's locale (the
// MySQL face asks so with the key below): while it runs, the PostgreSQL
// driver's question for the locale of the environment is answered with a
// UTF-8 one, so that the driver sets the connection's client encoding to
// UTF-8 and reads its text so. Other connects, and other threads, are not
// touched.
class Utf8Connect {
  public:
    // The key of the connection text, and the one value it takes.
    static constexpr std::wstring_view kKey = L"ClientEncoding";
    static constexpr std::wstring_view kValue = L"UTF-8";

    explicit Utf8Connect(bool asked);
    ~Utf8Connect();
    Utf8Connect(const Utf8Connect&) = delete;
    Utf8Connect& operator=(const Utf8Connect&) = delete;

    // Whether the calling thread is inside such a connect.
    static bool active();

  private:
    bool previous_;
};

}  // namespace pemberix
