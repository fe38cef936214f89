/*
 * Owns the program's ODBC environment handle and the three panes (user DSNs, system DSNs,
 * drivers), each given the same privileged-request sender. The constructor allocates the
 * environment only after both odbc.ini files pass the readability check, and the destructor frees
 * it. awakeFromNib fills every pane and the tracing settings, reloadDSNs refreshes only the two
 * DSN panes, and repairUserIni runs an IniRepair from the home folder's .odbc.ini to the user
 * scope's odbc.ini.
 */
#include "admin/AppController.h"

#include <sqlext.h>

#include "platform/IniFile.h"
#include "platform/OdbcPaths.h"
#include "platform/SystemLog.h"

AppController::AppController(PaneDialogs& dialogs, PrivilegedRequest::Sender sender)
    : sender_(std::move(sender)),
      userDSN_(IniAccess::User, dialogs, sender_),
      systemDSN_(IniAccess::System, dialogs, sender_),
      drivers_(dialogs, sender_) {
    if (!initSQLEnvironment()) {
        SystemLog::error("ODBC Environment Failed to initialize, ODBC functions will fail.");
    }
}

AppController::~AppController() {
    freeSQLEnvironment();
}

bool AppController::initSQLEnvironment() {
    // Reset first, so that after every early return the handle reads as unallocated and
    // freeSQLEnvironment does nothing.
    henv_ = SQL_NULL_HENV;
    // The driver manager reads both odbc.ini files here and never returns
    // on one holding a NUL byte; the panes say which file that is.
    const OdbcPaths paths = OdbcPaths::current();
    for (const OdbcPaths::Scope scope : {OdbcPaths::Scope::User, OdbcPaths::Scope::System}) {
        if (const std::string why = IniFile::unreadable(paths.odbcIni(scope)); !why.empty()) {
            SystemLog::error(why);
            return false;
        }
    }
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv_);
    // Any result but SQL_SUCCESS counts as failure, SQL_SUCCESS_WITH_INFO included; a handle
    // returned anyway is freed.
    if (rc != SQL_SUCCESS) {
        if (henv_ != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, henv_);
        }
        henv_ = SQL_NULL_HENV;
        return false;
    }
    return true;
}

bool AppController::freeSQLEnvironment() {
    if (henv_ == SQL_NULL_HENV) {
        return false;
    }
    // False both when no handle existed and when freeing failed; the handle is cleared either way,
    // so a second call does nothing.
    const bool freed = SQLFreeHandle(SQL_HANDLE_ENV, henv_) == SQL_SUCCESS;
    henv_ = SQL_NULL_HENV;
    return freed;
}

void AppController::awakeFromNib() {
    userDSN_.load();
    systemDSN_.load();
    drivers_.load();
    tracing_ = TracingSettings::load();
}

void AppController::reloadDSNs() {
    userDSN_.load();
    systemDSN_.load();
}

IniRepair::Result AppController::repairUserIni(const IniRepair::Ui& ui) {
    const IniRepair repair(OdbcPaths::currentHome() / ".odbc.ini",
                           OdbcPaths::current().odbcIni(OdbcPaths::Scope::User), ui);
    const IniRepair::Result result = repair.run();
    if (result != IniRepair::Result::NothingToDo && result != IniRepair::Result::Failed) {
        userDSN_.load();
    }
    return result;
}
