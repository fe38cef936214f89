#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/UniqueFd.h"

// The one way every log and trace file of this user's is opened for
// appending, also in folders others share: made afresh with mode 0600, or
// else used only when it is already a private regular file of ours with no
// other name. A link, a FIFO, someone else's file, a second name of another
// file or a file others may read gives nothing: a log holds statements
// and what they carry. A process running as root follows no symbolic link
// at any step of the path: another user's link in a folder on the way
// must not take root's lines to a file of root's choosing; and where it
// keeps root's rules (TrustedPath::keepsRootRules) the file lies below
// /var/log in folders only root may write, as the helper has it.
class OwnAppendFile {
  public:
    static UniqueFd open(const std::filesystem::path& path);
    // Nobody but its owner may read the file open on `fd`: no group or
    // other permission bits, no ACL.
    static bool isPrivate(int fd);

    // `bytes` at the end of the regular file open on `fd`, under its lock:
    // whole, or where the file takes only part of them (a full disk, a size
    // limit) it is cut back to what it held, so that no entry is left cut
    // short for the next to be glued to. False when nothing was added.
    // The lock is waited for only briefly: a log never holds a call, so
    // while another writer keeps it, the line is dropped.
    static bool appendWhole(int fd, std::string_view bytes);
    // One line to the file at `path`, opened as open does. A line dropped
    // for the lock is counted, and the count told in a line of its own
    // before the next line written to `path`.
    static bool appendLine(const std::filesystem::path& path, std::string_view line);

    enum class Kept { Written, Dropped, Disowned };
    // As appendLine, to the file kept open on `fd` since open gave it for
    // `path`, while it still is what open would take: the process's own
    // regular file, private, with one name, `path`. Disowned (nothing
    // written) once it is not.
    static Kept appendKept(int fd, const std::filesystem::path& path, std::string_view line);
    // The same for a log kept below `limit` bytes: a file the line would
    // take beyond it becomes "<path>.1", replacing the one before, and the
    // line begins a new file.
    static bool appendBounded(const std::filesystem::path& path, std::string_view line,
                              std::uint64_t limit);
};
