#pragma once
// The install identifier: names one installation of the system (one database in
// one data folder) without naming the user or the computer. It is "ins_" and 24
// lower-case hexadecimal digits, created on first use and then read back
// unchanged; the analytics configuration, the engine's telemetry settings, the
// feedback uploads and the adapter feed's device identifier all carry it. It is
// not the install token, which is the socket's secret.

#include <string>

#include "core/store/app_database.h"

namespace larkwell::InstallIdentity {

// The stored identifier (returned as stored, whatever its form), or a new one
// stored now. Never fails: when the database cannot store it, a new unsaved
// identifier comes back, so it then differs from call to call. Any thread may
// call it; two first calls racing each other agree on one stored value.
std::string installId(AppDatabase& db);

}  // namespace larkwell::InstallIdentity
