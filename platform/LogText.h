#pragma once

#include <string>
#include <string_view>

// Text from outside (a peer, a server, an application) as a line of a log
// shows it: every byte outside printable ASCII, every backslash and every
// character of `alsoEscaped` written as \xNN, so that no text can end a
// line, fake another or reach a terminal as a control sequence.
class LogText {
  public:
    static std::string escaped(std::string_view text, std::string_view alsoEscaped = {});
};
