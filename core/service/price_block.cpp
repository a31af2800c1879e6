// The price hold of developer apps that bill per post: until the user confirms
// the price, nothing is approved or published through such an app.

#include <fmt/format.h>

#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"

namespace larkwell {

std::optional<std::string> AccountsArea::apiPriceBlock(const Account& account) {
  try {
    if (!developerAppEnabled(account) || account.api->priceAcknowledgedAt) return std::nullopt;
    const auto info = service_.apiInfo(account.network);
    if (!info || !info->price) return std::nullopt;
    const AdapterApiPrice& price = *info->price;
    return fmt::format(
        "{} bills your developer account ${:.3f} a post (${:.2f} with a link). Confirm the "
        "price in Settings > Accounts > @{} before the first post.",
        NetworkCatalog::displayName(account.network), price.usdPerPost, price.usdPerPostWithLink,
        account.handle);
  } catch (const std::exception&) {
    // An engine that cannot list its adapters declares no price.
  }
  return std::nullopt;
}

}  // namespace larkwell
