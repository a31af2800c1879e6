#pragma once
// What the composer says: the account chip's line (route and who publishes),
// the footer's summary and its account-by-account consequence, whether this
// computer must stay awake, and derive(), the one evaluation of everything the
// window shows, run after every change of the state. Pure functions; times
// are written in the user's locale and time zone, prices without a locale.

#include <string>
#include <vector>

#include "app/composer/composer_state.h"

namespace larkwell {

namespace Composer {

inline constexpr std::string_view kChooseAccount = "Choose at least one account.";
inline constexpr std::string_view kConsequenceHelp = "What happens for each account";

// "X · Web UI · this computer publishes it": the network, the account's
// status unless connected, and the route, or that publishing is coming soon.
std::string chipDetail(const Account& account, const TargetPlan& plan);
// "@maker on Threads".
std::string chipLabel(const Account& account);

// Some selected account's plan publishes from this computer at the time.
bool needsAwake(const ComposerState& state, const ComposerWorld& world);
// "2 accounts, goes out Tue, Mar 5, 9:30 AM · keep this computer awake then · …".
std::string summary(const ComposerState& state, const ComposerWorld& world);
// "Schedule: @maker (Instagram): handed to Instagram's own scheduler now …";
// empty with no account selected.
std::string consequence(const ComposerState& state, const ComposerWorld& world);

}  // namespace Composer

// Everything the window shows, evaluated at once.
struct ComposerDerived {
  std::string title;          // "New Post" or "Edit Post"
  bool fromResearch = false;  // the "From research" label beside it
  bool placeholder = false;   // the text is exactly empty
  // Some selected account the model lists: the info button is offered.
  bool anySelected = false;
  std::vector<std::string> tiktokBlockers;
  std::vector<Account> missingAudience;
  std::optional<std::string> tiktokConsent;
  FooterButtons buttons;
  std::string rateKey;
  bool rateNotice = false;
  bool needsAwake = false;
  bool awakeIcon = false;  // the amber computer: awake and at a time
  // The consequence is written only when the popover asks for it.
  std::string summary;
  bool operator==(const ComposerDerived&) const = default;
};

namespace Composer {
ComposerDerived derive(const ComposerState& state, const ComposerWorld& world);
}  // namespace Composer

}  // namespace larkwell
