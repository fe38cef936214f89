// A host that loads ODBC drivers itself, without a driver manager, and
// unloads them as such hosts do. Runs its arguments as steps, in order:
//   open PATH     dlopen the library (it becomes the current one)
//   connect TEXT  connect through the current library and disconnect
//                 ("connected", or "failed" and the record)
//   close         dlclose the current library
//   ctype         "ctype" and the process's character-type locale
#include <dlfcn.h>
#include <locale.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <class F>
F entry(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

std::string connectThrough(void* library, const char* text) {
    const auto alloc = entry<decltype(&SQLAllocHandle)>(library, "SQLAllocHandle");
    const auto setEnv = entry<decltype(&SQLSetEnvAttr)>(library, "SQLSetEnvAttr");
    const auto connect = entry<decltype(&SQLDriverConnect)>(library, "SQLDriverConnect");
    const auto record = entry<decltype(&SQLGetDiagRec)>(library, "SQLGetDiagRec");
    const auto disconnect = entry<decltype(&SQLDisconnect)>(library, "SQLDisconnect");
    const auto release = entry<decltype(&SQLFreeHandle)>(library, "SQLFreeHandle");
    if (!alloc || !setEnv || !connect || !record || !disconnect || !release) {
        return "not an ODBC 3 driver";
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    setEnv(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    alloc(SQL_HANDLE_DBC, env, &dbc);
    std::string result = "connected";
    if (SQL_SUCCEEDED(connect(dbc, nullptr, (SQLCHAR*)text, SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT))) {
        disconnect(dbc);
    } else {
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        record(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
        result = std::string("failed ") + reinterpret_cast<char*>(state) + " " +
                 reinterpret_cast<char*>(message);
    }
    release(SQL_HANDLE_DBC, dbc);
    release(SQL_HANDLE_ENV, env);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    void* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char* argument = i + 1 < argc ? argv[i + 1] : nullptr;
        if (step == "open" && argument != nullptr) {
            library = dlopen(argument, RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr) {
                std::printf("dlopen %s\n", dlerror());
                return 1;
            }
            ++i;
        } else if (step == "connect" && argument != nullptr && library != nullptr) {
            std::printf("%s\n", connectThrough(library, argument).c_str());
            ++i;
        } else if (step == "close" && library != nullptr) {
            dlclose(library);
            library = nullptr;
        } else if (step == "ctype") {
            std::printf("ctype %s\n", setlocale(LC_CTYPE, nullptr));
        } else {
            std::fprintf(stderr, "usage: see the comment at the top of driver_host_client.cpp\n");
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
