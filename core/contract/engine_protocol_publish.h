#pragma once
// The engine's publishing operation ("op.publish") and the result in which the
// engine reports how an operation went; the same result answers "op.delete" and
// leads every read result.

#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/developer_app.h"
#include "core/contract/engine_protocol_outcome.h"
#include "core/contract/enums.h"
#include "core/contract/network.h"
#include "core/contract/post.h"
#include "core/contract/rate.h"
#include "core/contract/target_options.h"
#include "core/foundation/json.h"

namespace larkwell {

LW_ENUM(MediaInputKind, image, video);

// One media file handed to the engine.
struct MediaInput {
  std::string path;  // absolute path of the library file or its fitted copy
  MediaInputKind kind = MediaInputKind::image;
  std::optional<std::string> publicUrl;  // never set by the core
  LW_RECORD(MediaInput, path, kind, publicUrl);
};

// The media relay through which the engine makes media reachable for an
// official interface.
struct MediaHost {
  std::string endpoint;  // the product server's address with "v1/media/relay"
  std::string deviceId;
  LW_RECORD(MediaHost, endpoint, deviceId);
};

// The path of the media relay under the product server's address.
inline constexpr std::string_view kMediaRelayPath = "v1/media/relay";

// The parameters of "op.publish": everything to publish one target as one
// account. The core sends scheduledAt only with native_schedule, allowedMethods
// (exactly official_api) only with apiCredentials, mediaHost only with
// apiCredentials on Instagram and Threads, always sends recentWrites, and never
// sends checkpointKey or maxUnknownWriteRetries.
struct EnginePublishParams {
  std::string operationId;
  AccountRef account;
  std::string text;
  std::vector<MediaInput> media;  // always sent, possibly empty
  PublishMode mode = PublishMode::now;
  std::optional<Timestamp> scheduledAt;
  RateCaps rateCaps;
  std::optional<std::vector<ConnectionMethod>> allowedMethods;
  std::optional<std::vector<Timestamp>> recentWrites;
  std::optional<ApiCredentials> apiCredentials;
  std::optional<MediaHost> mediaHost;
  std::optional<std::vector<std::string>> comments;
  std::optional<TargetOptions> options;
  std::optional<MediaInput> cover;
  std::optional<std::string> checkpointKey;
  std::optional<int64_t> maxUnknownWriteRetries;
  LW_RECORD(EnginePublishParams, operationId, account, text, media, mode, scheduledAt, rateCaps,
            allowedMethods, recentWrites, apiCredentials, mediaHost, comments, options, cover,
            checkpointKey, maxUnknownWriteRetries);
};

// How an engine operation went.
struct EngineOperationResult {
  std::string operationId;
  OutcomeClass outcome = OutcomeClass::ok;
  std::optional<ConnectionMethod> method;
  std::vector<Attempt> attempts;  // required, possibly empty
  std::string message;
  std::optional<std::string> remoteId;
  std::optional<std::string> remoteUrl;
  std::optional<int64_t> retryAfterSeconds;
  std::optional<bool> verifiedByRead;
  std::optional<std::vector<RateEvent>> rateEvents;
  std::optional<ApiTokens> refreshedTokens;
  std::optional<std::string> warning;  // decoded, not acted on
  LW_RECORD(EngineOperationResult, operationId, outcome, method, attempts, message, remoteId,
            remoteUrl, retryAfterSeconds, verifiedByRead, rateEvents, refreshedTokens, warning);
};

// The coding tables of the records and enumerations above are built once, in
// engine_protocol_coding.cpp.
LW_CODING_EXTERN(MediaInputKind, MediaInput, MediaHost, EnginePublishParams, EngineOperationResult);

}  // namespace larkwell
