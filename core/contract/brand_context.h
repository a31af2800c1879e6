#pragma once
// The brand context: the user's one marketing profile, which agents read
// before they plan or write and the settings show and edit; and the
// "context.*" parameters. It is stored whole under the key/value key "context".

#include <optional>
#include <string>
#include <vector>

#include "core/contract/network.h"
#include "core/foundation/json.h"

namespace larkwell {

// What the marketing is meant to achieve.
LW_ENUM(MarketingGoal, followers, traffic, signups, launch);

// Where the product stands.
LW_ENUM(MarketingStage, preLaunch, launched, growing);

struct BrandContext {
  std::string productName{};
  std::optional<std::string> productUrl{};
  std::optional<std::string> pitch{};
  std::string audience{};
  std::optional<MarketingGoal> goal{};
  std::optional<MarketingStage> stage{};
  std::string brandVoice{};
  // An empty list is a value of its own, distinct from none.
  std::optional<std::vector<PublicNetwork>> networks{};
  std::optional<double> hoursPerWeek{};
  std::vector<std::string> postingRules{};  // one rule per entry; always written
  Timestamp updatedAt{};
  LW_RECORD(BrandContext, productName, productUrl, pitch, audience, goal, stage, brandVoice,
            networks, hoursPerWeek, postingRules, updatedAt);
};

// The profile "context.get" gives before any is stored: empty required texts,
// no rules, every optional field none and updatedAt at the Unix epoch.
inline BrandContext emptyBrandContext() {
  return BrandContext{};
}

struct ContextGetParams {
  LW_EMPTY_RECORD(ContextGetParams);
};

// "context.update": a missing or null key leaves the field as it is; any other
// value, an empty text or list included, is a change. The service sets updatedAt.
struct ContextUpdateParams {
  std::optional<std::string> productName{};
  std::optional<std::string> productUrl{};
  std::optional<std::string> pitch{};
  std::optional<std::string> audience{};
  std::optional<MarketingGoal> goal{};
  std::optional<MarketingStage> stage{};
  std::optional<std::string> brandVoice{};
  std::optional<std::vector<PublicNetwork>> networks{};
  std::optional<double> hoursPerWeek{};
  std::optional<std::vector<std::string>> postingRules{};
  LW_RECORD(ContextUpdateParams, productName, productUrl, pitch, audience, goal, stage, brandVoice,
            networks, hoursPerWeek, postingRules);
  LW_FIELD_NOTES(LW_NOTE(productName, "The product's name."),
                 LW_NOTE(productUrl, "The product's web address."),
                 LW_NOTE(pitch, "What the product does, in a sentence or two."),
                 LW_NOTE(audience, "Who the posts are for."),
                 LW_NOTE(goal,
                         "What the marketing aims at: followers, traffic, signups or a launch."),
                 LW_NOTE(stage, "Where the product stands: before launch, launched or growing."),
                 LW_NOTE(brandVoice, "How the posts should sound."),
                 LW_NOTE(networks, "The networks the user posts on."),
                 LW_NOTE(hoursPerWeek, "Hours a week the user can spend on marketing, 0 to 80."),
                 LW_NOTE(postingRules,
                         "Rules every post must follow; the list replaces the stored one."));
};

// The coding tables of the records and enumerations above are built once, in
// brand_context_coding.cpp.
LW_CODING_EXTERN(MarketingGoal, MarketingStage, BrandContext, ContextGetParams,
                 ContextUpdateParams);

}  // namespace larkwell
