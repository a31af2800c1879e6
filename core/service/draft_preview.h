#pragma once
// A composer draft that is not stored yet, as the preview draws it.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/enums.h"
#include "core/contract/target_options.h"

namespace larkwell {

// The fields of a composer draft that is not stored yet.
struct DraftPreview {
  std::string id;
  std::optional<Account> account;
  Network network = Network::x;
  std::string text;
  std::optional<std::vector<std::string>> comments;
  std::optional<TargetOptions> options;
  std::vector<std::string> mediaIds;
  std::optional<std::string> liveUrl;
};

}  // namespace larkwell
