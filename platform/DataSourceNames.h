#pragma once

#include <odbcinst.h>

#include <string>
#include <string_view>

#include "platform/IniFile.h"

// The data sources one scope's odbc.ini holds, as every question "is this
// already a data source name?" and Quillmark's lists see them: a key of
// [ODBC Data Sources] (what the driver manager lists), or a section of that
// name holding keys (the driver manager connects to it all the same, and
// a new DSN written there would take its keys on). Names compare ignoring
// ASCII case, as the ini reader matches them. `mode` is ODBC_USER_DSN or
// ODBC_SYSTEM_DSN.
class DataSourceNames {
  public:
    static bool holds(std::string_view name, UWORD mode);
    // The same in a file read with our reader (a lister of thousands
    // reads it once).
    static bool holds(const IniFile& odbcIni, std::string_view name);
};
