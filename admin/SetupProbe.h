#pragma once

#include <string>

// Whether a driver brings its own DSN setup entry ("ConfigDSNW"): in its
// "Driver" library, else in its "Setup" library. Each library is opened
// only for the look-up. Where root's rules hold, none unless every
// odbcinst.ini the driver manager may read and every library it may open
// for the entry are root's alone (logged otherwise): the caller then edits
// the DSN itself.
bool hasSetupEntry(const std::string& driver);
