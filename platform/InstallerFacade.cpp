#include "platform/InstallerFacade.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/DescriptorIo.h"
#include "platform/IniWriter.h"
#include "platform/OdbcPaths.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* kInstallerLibrary = "libiodbcinst.so.2";
// More than the library's error stack holds.
constexpr size_t kPostedKept = 16;

static_assert(sizeof(wchar_t) == 4, "the installer's wide text is UTF-32");

// A wide argument as UTF-8; a null one stays null, text that is not valid
// UTF-32 converts to nothing.
class Narrow {
  public:
    explicit Narrow(const wchar_t* wide) : null_(wide == nullptr) {
        if (wide == nullptr) {
            return;
        }
        const std::wstring_view text(wide);
        const std::string_view bytes(reinterpret_cast<const char*>(text.data()),
                                     text.size() * sizeof(wchar_t));
        const std::optional<std::u16string> units =
            TextCodec::forEncoding(kEncodingUtf32)->decode(bytes);
        if (!units) {
            return;
        }
        std::string utf8(units->size() * 3, '\0');
        const TextCodec::Encoded encoded =
            TextCodec::forEncoding(kEncodingUtf8)->encode(*units, utf8.data(), utf8.size());
        utf8.resize(encoded.bytes);
        text_ = std::move(utf8);
    }
    const char* get() const { return text_ ? text_->c_str() : nullptr; }
    bool valid() const { return null_ || text_.has_value(); }

  private:
    bool null_;
    std::optional<std::string> text_;
};

// The transaction of this thread: its writer exists from the first write.
struct Action {
    std::unique_ptr<IniWriter> writer;
    int depth = 0;
    bool failed = false;
    std::string why;
};
thread_local Action tAction;

void failAction(const std::string& why) {
    if (!tAction.failed) {
        tAction.failed = true;
        tAction.why = why;
    }
}

// A pending text the installer library can read by name, in memory only.
class Snapshot {
  public:
    explicit Snapshot(std::string_view text) : fd_(::memfd_create("pending-ini", MFD_CLOEXEC)) {
        if (fd_.valid() && descriptor_io::writeToFile(fd_.get(), text)) {
            path_ = "/proc/self/fd/" + std::to_string(fd_.get());
        }
    }
    const std::string& path() const { return path_; }  // empty when it could not be made

  private:
    UniqueFd fd_;
    std::string path_;
};

// The configuration mode this thread asked for; none: the library's own
// (as the driver manager set it before calling a setup entry). The library
// keeps one mode for the whole process, so the facade never sets it to read:
// each read names its scope's file by a path of its own.
thread_local std::optional<UWORD> tMode;

// The mode of the coming profile call, then "both" again, as the library
// leaves it after every call.
std::optional<UWORD> takeMode() {
    std::optional<UWORD> mode = tMode;
    tMode.reset();
    return mode;
}

// Whether a read of `file` may name the scope's file itself: odbc.ini, whose
// place OdbcPaths knows as the library finds it, outside a set-user-ID
// process (there the library reads what the real user may, by variables we
// do not trust). Other reads go through the library's own mode.
bool readsByPath(const char* file) {
    return ::getauxval(AT_SECURE) == 0 && (file == nullptr || ::strcasecmp(file, "odbc.ini") == 0);
}

bool knownMode(UWORD mode) {
    return mode == ODBC_USER_DSN || mode == ODBC_SYSTEM_DSN || mode == ODBC_BOTH_DSN;
}

// A file handed to the library under a name that is no ini file's, so that
// it reads exactly that file whatever the process-wide mode says: the
// pending text of the thread's transaction, the scope's file, or an empty
// text where that file cannot be opened.
class ReadSource {
  public:
    ReadSource(const IniFile* pending, const std::filesystem::path& path) {
        if (pending == nullptr) {
            // Never blocks: readable() has turned away what is no plain file.
            fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        }
        if (fd_.valid()) {
            path_ = "/proc/self/fd/" + std::to_string(fd_.get());
        } else {
            path_ = snapshot_.emplace(pending != nullptr ? pending->text() : "").path();
        }
    }
    const std::string& path() const { return path_; }  // empty when it could not be made

  private:
    UniqueFd fd_;
    std::optional<Snapshot> snapshot_;
    std::string path_;
};

// The files a read in this mode opens: in "both", the user's and then the
// system's.
std::vector<OdbcPaths::Scope> scopesOf(UWORD mode) {
    using Scope = OdbcPaths::Scope;
    if (mode == ODBC_BOTH_DSN) {
        return {Scope::User, Scope::System};
    }
    return {mode == ODBC_SYSTEM_DSN ? Scope::System : Scope::User};
}

std::wstring widenAscii(const char* text) {
    return text == nullptr ? std::wstring() : std::wstring(text, text + std::strlen(text));
}

bool convertible(std::span<const Narrow> arguments) {
    for (const Narrow& argument : arguments) {
        if (!argument.valid()) {
            throw std::invalid_argument("text that is not valid UTF-32");
        }
    }
    return true;
}

}  // namespace

InstallerFacade& InstallerFacade::instance() {
    static InstallerFacade facade;
    return facade;
}

InstallerFacade::InstallerFacade() {
    // Kept loaded for the life of the process, like every library we open.
    handle_ = dlopen(kInstallerLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (handle_ == nullptr) {
        return;
    }
#define MORVANEX_BIND_POINTER(name) \
    p_##name = reinterpret_cast<decltype(p_##name)>(dlsym(handle_, #name));
    MORVANEX_INSTALLER_FUNCTIONS(MORVANEX_BIND_POINTER)
#undef MORVANEX_BIND_POINTER
}

std::string InstallerFacade::unreadableReason() {
    if (instance().handle_ == nullptr) {
        return std::string("the ODBC settings cannot be read: ") + kInstallerLibrary +
               " could not be loaded";
    }
    // A read holds the file open and hands it to the library by its
    // /proc/self/fd name, which the library opens again: two descriptors.
    const UniqueFd folder(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int error = errno;
    if (folder.valid() && UniqueFd(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0)).valid()) {
        return {};
    }
    if (folder.valid() || error == EMFILE || error == ENFILE) {
        return "the ODBC settings cannot be read: no file descriptor is free in this process";
    }
    return "the ODBC settings cannot be read: they are read through /proc/self/fd, which this "
           "process cannot reach (is /proc mounted?)";
}

void InstallerFacade::setRefusal(Refusal refusal) {
    std::lock_guard lock(refusalMutex_);
    refusal_ = std::move(refusal);
}

bool InstallerFacade::refused(std::string_view function) const {
    std::lock_guard lock(refusalMutex_);
    return refusal_ && refusal_(function);
}

template <typename Fn, typename Result, typename... Args>
Result InstallerFacade::call(std::string_view name, Fn fn, Result failure, Args... args) const {
    if (fn == nullptr || refused(name)) {
        return failure;
    }
    return static_cast<Result>(fn(args...));
}

template <typename Call>
auto InstallerFacade::inLibraryMode(UWORD mode, Call&& libraryCall) {
    // The library decides by its own mode: this thread's goes to it just
    // before, one caller at a time.
    std::lock_guard lock(libraryModeMutex_);
    call("SQLSetConfigMode", p_SQLSetConfigMode, BOOL{FALSE}, mode);
    return libraryCall();
}

InstallerFacade::Transaction::Transaction() {
    ++tAction.depth;
}

InstallerFacade::Transaction::~Transaction() {
    if (!committed_) {
        failAction("the action was abandoned");
    }
    if (--tAction.depth == 0) {
        tAction = Action();  // lets go of every file
    }
}

bool InstallerFacade::Transaction::commit(const std::function<bool()>& beforeInstall) {
    if (committed_) {
        return !tAction.failed;
    }
    committed_ = true;
    if (tAction.depth > 1 || tAction.failed || !tAction.writer) {
        return !tAction.failed;  // an outer transaction commits
    }
    const std::unique_ptr<IniWriter> writer = std::move(tAction.writer);
    if (writer->commit(beforeInstall)) {
        return true;
    }
    failAction(writer->failure().message);
    instance().post(writer->failure().code, writer->failure().message);
    return false;
}

std::string InstallerFacade::Transaction::failure() const {
    return tAction.failed ? tAction.why : std::string();
}

int InstallerFacade::readScoped(const char* file, UWORD mode,
                                const std::function<int(const char* path)>& read) {
    IniWriter* pendingWriter = tAction.writer.get();
    const IniWriter paths(mode, OdbcPaths::current());
    const bool byPath = readsByPath(file);
    // As the library reads in "both" mode: the system file only when the
    // user's gave nothing.
    int length = 0;
    for (const OdbcPaths::Scope scope : scopesOf(mode)) {
        const std::optional<std::filesystem::path> path = paths.pathFor(file, scope);
        const IniFile* pending =
            pendingWriter != nullptr && path ? pendingWriter->pending(*path) : nullptr;
        if (pending != nullptr || (byPath && path)) {
            const ReadSource source(pending, *path);
            if (source.path().empty()) {
                post(ODBC_ERROR_GENERAL_ERR, "cannot read " + path->string());
                return 0;
            }
            length = read(source.path().c_str());
        } else {
            const UWORD scopeMode =
                scope == OdbcPaths::Scope::System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN;
            length = inLibraryMode(scopeMode, [&] { return read(nullptr); });
        }
        if (length != 0) {
            break;
        }
    }
    return length;
}

int InstallerFacade::getPrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue,
                                             LPSTR out, int outSize, LPCSTR file) {
    const UWORD mode = takeMode().value_or(libraryMode());
    if (!readable(file, mode)) {
        return 0;
    }
    return readScoped(file, mode, [&](const char* path) {
        return call("SQLGetPrivateProfileString", p_SQLGetPrivateProfileString, 0, section, entry,
                    defaultValue, out, outSize, path != nullptr ? path : file);
    });
}

int InstallerFacade::getPrivateProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue,
                                              LPWSTR out, int outSize, LPCWSTR file) {
    const UWORD mode = takeMode().value_or(libraryMode());
    const Narrow narrowFile(file);
    if (!readable(narrowFile.get(), mode)) {
        return 0;
    }
    return readScoped(narrowFile.get(), mode, [&](const char* path) {
        const std::wstring widePath = widenAscii(path);
        return call("SQLGetPrivateProfileStringW", p_SQLGetPrivateProfileStringW, 0, section, entry,
                    defaultValue, out, outSize, path != nullptr ? widePath.c_str() : file);
    });
}

BOOL InstallerFacade::writePrivateProfileString(LPCSTR section, LPCSTR entry, LPCSTR value,
                                                LPCSTR file) {
    return write("SQLWritePrivateProfileString", [&](IniWriter& writer) {
        return writer.writePrivateProfileString(section, entry, value, file);
    });
}

BOOL InstallerFacade::writePrivateProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value,
                                                 LPCWSTR file) {
    return write("SQLWritePrivateProfileStringW", [&](IniWriter& writer) {
        const Narrow narrow[] = {Narrow(section), Narrow(entry), Narrow(value), Narrow(file)};
        return convertible(narrow) &&
               writer.writePrivateProfileString(narrow[0].get(), narrow[1].get(), narrow[2].get(),
                                                narrow[3].get());
    });
}

BOOL InstallerFacade::writeDSNToIni(LPCSTR dsn, LPCSTR driver) {
    return write("SQLWriteDSNToIni",
                 [&](IniWriter& writer) { return writer.writeDSNToIni(dsn, driver); });
}

BOOL InstallerFacade::writeDSNToIniW(LPCWSTR dsn, LPCWSTR driver) {
    return write("SQLWriteDSNToIniW", [&](IniWriter& writer) {
        const Narrow narrow[] = {Narrow(dsn), Narrow(driver)};
        return convertible(narrow) && writer.writeDSNToIni(narrow[0].get(), narrow[1].get());
    });
}

BOOL InstallerFacade::removeDSNFromIni(LPCSTR dsn) {
    return write("SQLRemoveDSNFromIni",
                 [&](IniWriter& writer) { return writer.removeDSNFromIni(dsn); });
}

BOOL InstallerFacade::removeDSNFromIniW(LPCWSTR dsn) {
    return write("SQLRemoveDSNFromIniW", [&](IniWriter& writer) {
        const Narrow narrow[] = {Narrow(dsn)};
        return convertible(narrow) && writer.removeDSNFromIni(narrow[0].get());
    });
}

BOOL InstallerFacade::validDSN(LPCSTR dsn) {
    if (!readable("odbc.ini", tMode.value_or(libraryMode()))) {
        return FALSE;
    }
    return call("SQLValidDSN", p_SQLValidDSN, BOOL{FALSE}, dsn);
}

BOOL InstallerFacade::setConfigMode(UWORD mode) {
    if (p_SQLSetConfigMode == nullptr || refused("SQLSetConfigMode")) {
        return FALSE;
    }
    if (!knownMode(mode)) {
        post(ODBC_ERROR_INVALID_PARAM_SEQUENCE, "unknown configuration mode");
        return FALSE;
    }
    tMode = mode;
    return TRUE;
}

BOOL InstallerFacade::getConfigMode(UWORD* mode) {
    if (mode == nullptr || !tMode) {
        return call("SQLGetConfigMode", p_SQLGetConfigMode, BOOL{FALSE}, mode);
    }
    if (refused("SQLGetConfigMode")) {
        return FALSE;
    }
    *mode = *tMode;
    return TRUE;
}

UWORD InstallerFacade::libraryMode() {
    UWORD mode = ODBC_BOTH_DSN;
    call("SQLGetConfigMode", p_SQLGetConfigMode, BOOL{FALSE}, &mode);
    return mode;
}

RETCODE InstallerFacade::postInstallerError(DWORD code, LPSTR message) {
    return call("SQLPostInstallerError", p_SQLPostInstallerError, RETCODE{SQL_ERROR}, code,
                message);
}

RETCODE InstallerFacade::installerError(WORD index, DWORD* code, LPSTR message, WORD messageMax,
                                        WORD* messageLength) {
    return call("SQLInstallerError", p_SQLInstallerError, RETCODE{SQL_ERROR}, index, code, message,
                messageMax, messageLength);
}

BOOL InstallerFacade::getInstalledDrivers(LPSTR buffer, WORD bufferMax, WORD* bufferOut) {
    const UWORD mode = takeMode().value_or(libraryMode());
    if (!readable("odbcinst.ini", mode)) {
        return FALSE;
    }
    return inLibraryMode(mode, [&] {
        return call("SQLGetInstalledDrivers", p_SQLGetInstalledDrivers, BOOL{FALSE}, buffer,
                    bufferMax, bufferOut);
    });
}

BOOL InstallerFacade::removeDriver(LPCSTR driver, BOOL removeDsns, LPDWORD) {
    return write("SQLRemoveDriver", [&](IniWriter& writer) {
        return writer.removeDriver(driver, removeDsns != FALSE);
    });
}

BOOL InstallerFacade::write(std::string_view name, const std::function<bool(IniWriter&)>& edit) {
    const bool inAction = tAction.depth > 0;
    if (refused(name)) {
        failAction(std::string(name) + " was refused");
        return FALSE;
    }
    const UWORD mode = takeMode().value_or(libraryMode());
    // Clears the library's error stack, so what we post below is the call's
    // only error; "both" is what the driver manager reads in anyway.
    call("SQLSetConfigMode", p_SQLSetConfigMode, BOOL{FALSE}, UWORD{ODBC_BOTH_DSN});
    const auto failed = [&](DWORD code, const std::string& why) {
        if (inAction) {
            failAction(why);
        }
        post(code, why);
        return FALSE;
    };
    try {
        std::unique_ptr<IniWriter> own;
        std::unique_ptr<IniWriter>& writer = inAction ? tAction.writer : own;
        if (!writer) {
            writer = std::make_unique<IniWriter>(mode, OdbcPaths::current());
        }
        writer->setMode(mode);
        if (edit(*writer) && (inAction || writer->commit())) {
            return TRUE;
        }
        return failed(writer->failure().code, writer->failure().message);
    } catch (const std::bad_alloc&) {
        return failed(ODBC_ERROR_OUT_OF_MEM, "out of memory");
    } catch (const std::exception& error) {
        return failed(ODBC_ERROR_GENERAL_ERR, error.what());
    }
}

bool InstallerFacade::readable(const char* file, UWORD mode) {
    const IniWriter paths(mode, OdbcPaths::current());
    for (const OdbcPaths::Scope scope : scopesOf(mode)) {
        const std::optional<std::filesystem::path> path = paths.pathFor(file, scope);
        if (const std::string why = path ? IniFile::unreadable(*path) : ""; !why.empty()) {
            post(ODBC_ERROR_GENERAL_ERR, why);
            return false;
        }
    }
    return true;
}

void InstallerFacade::post(DWORD code, const std::string& message) {
    std::lock_guard lock(postedMutex_);
    // Older texts may still be read through their pointers: keep a few.
    if (posted_.size() >= kPostedKept) {
        posted_.pop_front();
    }
    posted_.push_back(message);
    postInstallerError(code, posted_.back().data());
}

BOOL InstallerFacade::configDataSource(HWND parent, WORD request, LPCSTR driver,
                                       LPCSTR attributes) {
    pushMode();
    return call("SQLConfigDataSource", p_SQLConfigDataSource, BOOL{FALSE}, parent, request, driver,
                attributes);
}

BOOL InstallerFacade::configDataSourceW(HWND parent, WORD request, LPCWSTR driver,
                                        LPCWSTR attributes) {
    pushMode();
    return call("SQLConfigDataSourceW", p_SQLConfigDataSourceW, BOOL{FALSE}, parent, request,
                driver, attributes);
}

void InstallerFacade::pushMode() {
    // The driver manager hands its own mode to the setup entry, which runs
    // on this thread and reads it back: no lock may be held across it.
    if (const std::optional<UWORD> mode = takeMode()) {
        call("SQLSetConfigMode", p_SQLSetConfigMode, BOOL{FALSE}, *mode);
    }
}
