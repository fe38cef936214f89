#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/IniAccess.h"
#include "admin/PaneDialogs.h"
#include "admin/PrivilegedRequest.h"
#include "platform/IniFile.h"
#include "platform/OdbcPaths.h"

// One DSN pane (user or system): its rows and its Add, Configure and
// Remove, going first to the driver's own setup entry through the driver
// manager, else to the generic editor, else to the privileged helper.
class DataSource {
  public:
    using Rows = std::vector<std::vector<std::string>>;  // name, description, driver

    DataSource(IniAccess::Mode mode, PaneDialogs& dialogs, PrivilegedRequest::Sender sender);

    IniAccess::Mode mode() const { return ini_.mode(); }
    // Rebuilds the rows from one read of the pane's odbc.ini.
    const Rows& load();
    const Rows& rows() const { return rows_; }

    // Each answers whether the panes should be listed again.
    bool addDSN();
    bool configureDSN(size_t row);
    bool removeDSN(size_t row);

  private:
    // "DSN=name" then the section's keys, NUL-separated and NUL-ended;
    // nothing when the section has no keys.
    std::optional<std::wstring> attributeList(const std::string& dsn, bool allKeys) const;
    bool configDataSource(unsigned short userRequest, const std::string& driver,
                          const std::wstring& attributes) const;
    unsigned short request(unsigned short userRequest) const;
    OdbcPaths::Scope scope() const;

    IniAccess ini_;
    PaneDialogs& dialogs_;
    PrivilegedRequest::Sender sender_;
    Rows rows_;
    std::shared_ptr<const IniFile> listed_;  // the file the rows show
};
