#pragma once
// The views the application hands its shell: the schedule, inspector and
// research details, the composer with the per-account options editor, the
// onboarding and add-account sheets, and the settings and feedback windows.
// The executable and the walk tests build the main window from the same makers.

#include <memory>

#include "app/shell/shell_views.h"

namespace larkwell {

class AppShell;
class UserDefaults;

// Where the makers find the shell once it exists: the settings and feedback
// windows and the composer's settings link reach it. Set it after building
// the shell; the makers hold it for the life of the shell.
using ShellSlot = std::shared_ptr<AppShell*>;

ShellViews applicationViews(std::shared_ptr<UserDefaults> defaults, ShellSlot shell);

}  // namespace larkwell
