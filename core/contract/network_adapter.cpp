#include "core/contract/network_adapter.h"

#include <fmt/format.h>

namespace larkwell::Adapters {

const AdapterInfo* find(const std::vector<AdapterInfo>& adapters, Network network) {
  for (const auto& adapter : adapters) {
    if (adapter.network == network) return &adapter;
  }
  return nullptr;
}

std::string priceText(double usdPerPost, double usdPerPostWithLink) {
  return fmt::format("${:.3f} a post, ${:.2f} with a link", usdPerPost, usdPerPostWithLink);
}

}  // namespace larkwell::Adapters
