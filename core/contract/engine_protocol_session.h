#pragma once
// The engine messages other than publishing: signing an account in and checking
// its session, deleting a post, reading an account's latest posts or a profile,
// and checking a post against a network's rules. Operations ("op.delete",
// "op.readLatest", "op.readAccount") carry a fresh "opr" identifier, the acting
// account and its rate caps; session and post-check requests carry none of them.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/account_remote.h"
#include "core/contract/developer_app.h"
#include "core/contract/engine_protocol.h"
#include "core/contract/engine_protocol_publish.h"
#include "core/contract/enums.h"
#include "core/contract/fit_plan.h"
#include "core/contract/rate.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell {

// The parameters of "session.openSignIn" and "session.check". The core never
// sends `url`.
struct EngineAccountParams {
  AccountRef account;
  std::optional<std::string> url;
  LW_RECORD(EngineAccountParams, account, url);
};

// The parameters of "op.delete". `scheduled` cancels a post waiting in the
// network's scheduler and is never sent as false; apiCredentials go only with a
// target published through the developer app.
struct EngineDeleteParams {
  std::string operationId;
  AccountRef account;
  std::string remoteId;
  std::optional<std::string> remoteUrl;
  TrueFlag scheduled;
  RateCaps rateCaps;
  std::optional<std::vector<Timestamp>> recentWrites;  // always sent, possibly empty
  std::optional<ApiCredentials> apiCredentials;
  LW_RECORD(EngineDeleteParams, operationId, account, remoteId, remoteUrl, scheduled, rateCaps,
            recentWrites, apiCredentials);
};

// The parameters of "op.readLatest": an own account read through its developer
// app.
struct EngineReadLatestParams {
  std::string operationId;
  AccountRef account;
  int64_t limit = 10;
  RateCaps rateCaps;
  std::optional<std::vector<Timestamp>> recentReads;  // always sent, possibly empty
  std::optional<ApiCredentials> apiCredentials;
  LW_RECORD(EngineReadLatestParams, operationId, account, limit, rateCaps, recentReads,
            apiCredentials);
};

struct EngineReadLatestResult {
  EngineOperationResult result;
  std::vector<RemotePost> posts;
  LW_RECORD(EngineReadLatestResult, result, posts);
};

// The parameters of "op.readAccount": a profile read through an account's
// browser profile (its own, or a tracked account's for research).
struct EngineReadAccountParams {
  std::string operationId;
  AccountRef account;
  std::string targetHandle;
  int64_t limit = 10;
  RateCaps rateCaps;
  std::optional<std::vector<Timestamp>> recentReads;  // always sent, possibly empty
  LW_RECORD(EngineReadAccountParams, operationId, account, targetHandle, limit, rateCaps,
            recentReads);
};

struct EngineReadAccountResult {
  EngineOperationResult result;
  std::optional<RemoteProfile> profile;
  std::vector<RemotePost> posts;
  LW_RECORD(EngineReadAccountResult, result, profile, posts);
};

// The parameters of "post.check" and of the local rule check. Use
// `withComments` so an empty list is left out.
struct EnginePostCheckParams {
  Network network = Network::x;
  std::string text;
  std::optional<std::vector<std::string>> comments;
  std::optional<TargetOptions> options;
  std::vector<FitSourceInput> media;    // always sent, possibly empty
  std::optional<bool> viaDeveloperApp;  // absent when no existing account is named
  LW_RECORD(EnginePostCheckParams, network, text, comments, options, media, viaDeveloperApp);

  // The comments as sent: absent when there are none.
  static std::optional<std::vector<std::string>> withComments(std::vector<std::string> comments) {
    if (comments.empty()) return std::nullopt;
    return comments;
  }
};

// The default number of posts read for an account's own latest posts and for a
// research refresh.
inline constexpr int64_t kOwnLatestPostsLimit = 10;
inline constexpr int64_t kResearchRefreshLimit = 20;

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(EngineAccountParams, EngineDeleteParams, EngineReadLatestParams,
                 EngineReadLatestResult, EngineReadAccountParams, EngineReadAccountResult,
                 EnginePostCheckParams);

}  // namespace larkwell
