#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "authentication/src/IniPlan.h"
#include "platform/OdbcPaths.h"

// What the files hold of a plan whose writer ended without saying how it
// went (killed, crashed or stopped at its bound): each name's last word in
// the plan, read back from the files as the driver manager reads them
// (IniFile). A file that cannot be read holds none of it.
class IniPlanReadBack {
  public:
    enum class Held { All, None, Part };

    struct Found {
        std::vector<bool> held;  // each planned entry in order: do the files hold it
        size_t unreadable = 0;   // files that could not be read

        size_t present() const;
        size_t planned() const { return held.size(); }
        // What the change came to, against the files before it: All when
        // they hold every entry, None when they hold no entry they did not
        // hold before. Entry by entry: one gained and another lost is Part.
        Held heldSince(const Found& before) const;
        // For the log: counts, never a name of the request.
        std::string describe() const;
    };

    static Found inFiles(const IniPlan& plan, const OdbcPaths& paths);
    // The most entries inFiles can find for `plan`: a bound on a count
    // that comes from another process.
    static size_t mostPlanned(const IniPlan& plan);
};
