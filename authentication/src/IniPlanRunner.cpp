/*
 * Carries out a plan of ini steps through one IniWriter and turns the outcome into a helper status
 * code. run picks the writer's scope from the plan and runs the steps in order through runStep. It
 * stops at the first step that does not report kDone. commit, given the beforeInstall callback, is
 * reached only after every step succeeded. Each failure path goes through failed, which logs the
 * writer's message before handing back the code.
 */
#include "authentication/src/IniPlanRunner.h"

#include "authentication/src/HelperStatus.h"
#include "platform/IniWriter.h"
#include "platform/SystemLog.h"

namespace {

int runStep(IniWriter& writer, const IniStep& step) {
    using helper_status::kDone;
    switch (step.kind) {
        case IniStep::Kind::RegisterDsn: {
            // A step without its own driver takes the one registered under driverOf; a failed
            // lookup becomes an empty string and is caught just below.
            const std::string driver = step.driver.empty()
                                           ? writer.registeredDriver(step.driverOf).value_or("")
                                           : step.driver;
            // The writer's failure code tells the two cases apart: nonzero means the file itself
            // failed (kWriteFailed), zero means the driver is simply not listed (kContentRefused).
            if (driver.empty()) {
                // Not listed, or the file could not be had at all.
                return writer.failure().code != 0 ? helper_status::kWriteFailed
                                                  : helper_status::kContentRefused;
            }
            // The overload taking a library is used only when the step names one.
            const bool written =
                step.library.empty()
                    ? writer.writeDSNToIni(step.section.c_str(), driver.c_str())
                    : writer.writeDSNToIni(step.section.c_str(), driver.c_str(), step.library);
            return written ? kDone : helper_status::kWriteFailed;
        }
        case IniStep::Kind::WriteValue:
            // An unset value reaches the writer as nullptr, not as an empty string.
            return writer.writePrivateProfileString(step.section.c_str(), step.key.c_str(),
                                                    step.value ? step.value->c_str() : nullptr,
                                                    step.file.c_str())
                       ? kDone
                       : helper_status::kWriteFailed;
        case IniStep::Kind::RemoveDsn:
            return writer.removeDSNFromIni(step.section.c_str()) ? kDone
                                                                 : helper_status::kRemoveFailed;
        case IniStep::Kind::RemoveDriver:
            return writer.removeDriver(step.section.c_str(), false) ? kDone
                                                                    : helper_status::kRemoveFailed;
    }
    // Reached only for a kind outside the enumerators, which counts as a write failure.
    return helper_status::kWriteFailed;
}

// The answer is a code alone: the writer's reason (the file, the cause,
// what the file holds now) goes to the log.
int failed(const IniWriter& writer, int status) {
    // The log line is skipped when the writer left no message, but the status is returned either
    // way.
    if (!writer.failure().message.empty()) {
        SystemLog::error("the change failed: " + writer.failure().message);
    }
    return status;
}

}  // namespace

int IniPlanRunner::run(const IniPlan& plan, const OdbcPaths& paths,
                       const std::function<bool()>& beforeInstall) {
    // Any scope other than User writes the system files.
    IniWriter writer(plan.scope == IniPlan::Scope::User ? ODBC_USER_DSN : ODBC_SYSTEM_DSN, paths);
    if (plan.scope == IniPlan::Scope::System) {
        // Never a library from root's own odbcinst.ini in a system file.
        writer.takeLibrariesFrom(OdbcPaths::Scope::System);
    }
    for (const IniStep& step : plan.steps) {
        // Later steps are not run and commit is never called once a step fails.
        if (const int status = runStep(writer, step); status != helper_status::kDone) {
            return failed(writer, status);
        }
    }
    return writer.commit(beforeInstall) ? helper_status::kDone
                                        : failed(writer, helper_status::kWriteFailed);
}
