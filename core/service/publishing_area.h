#pragma once
// The publishing area of the service: the scheduler's side (due targets,
// attempts, holds and results through the ladder), the preparation of each
// attempt's files, and taking posts back from their networks.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// How a delete waits out a short rate limit. The default sleeps on the
// service's clock and throws when the service is stopping; tests put their own.
using RateSleeper = std::function<void(std::chrono::seconds)>;

class DuePostsCache;
struct TargetResolution;

class PublishingArea final : public ServiceArea {
 public:
  PublishingArea(ServiceShared& shared, CoreService& service);
  ~PublishingArea();

  // The scheduler's side of the service. Per due target the scheduler calls
  // beginPublish, then holdTarget when a rate block, the preparation or a
  // developer-app price stops it, then the engine, then finishPublish with the
  // engine's result or abortPublish when the engine was not running. Each is one
  // short write transaction; none of them kicks the scheduler.

  // Replaces the media fitter (none: items that need fitting hold their target).
  void attach(std::shared_ptr<MediaFitting> fitter);
  // The waiting targets whose time has come (or that the network's own
  // scheduler takes ahead of it), posts by time, targets in the post's order;
  // none of an account that needs the user.
  std::vector<DueTarget> dueTargets();
  // Starts an attempt: the target becomes "publishing" and counts one attempt.
  // Nothing when the post or target is gone or not waiting; a target whose
  // account is gone is marked failed instead.
  std::optional<PublishStart> beginPublish(const std::string& postId, const std::string& targetId);
  // Holds the target back with a reason, undoing the attempt's count; audited
  // under `action`, or "publish.held_online" without one.
  void holdTarget(const std::string& postId, const std::string& targetId, TargetStatus status,
                  const std::string& detail, std::optional<Timestamp> retryAt,
                  std::optional<std::string> action);
  // Puts a publishing target back in the queue, undoing the attempt's count.
  void abortPublish(const std::string& postId, const std::string& targetId);
  // Records the engine's result through the ladder policy: the target, the post,
  // the account, the audit log, the rate counters and analytics.
  void finishPublish(const std::string& postId, const std::string& targetId,
                     const EngineOperationResult& result, PublishMode mode);
  // Run once at start, before any attempt: every target left "publishing" by a
  // stop of the app needs the user, with an unconfirmed-write error, since its
  // post may already be out. Never requeued. Returns how many were found.
  size_t recoverInterruptedPublishing(RecoveryScope scope = RecoveryScope::waitingPosts);
  // Checks the target once more, finds its cover and fits every media item to
  // the network's frame rules. Never fails: every failure is a held outcome.
  PrepareOutcome preparePublish(const Post& post, const PostTarget& target);
  // Keeps the change texts of the last fitting on the target; never fails.
  void recordMediaChanges(const std::string& postId, const std::string& targetId,
                          const std::vector<std::string>& changes);
  static std::vector<FitSourceInput> fitSources(const std::vector<MediaItem>& items);
  // The library file of a media item, always inside the media folder.
  std::filesystem::path mediaURL(const MediaItem& item) const;
  // Where fitted copies are kept; not created here.
  std::filesystem::path fittedMediaDir() const;
  // Records one delete's outcome on the target, with its audit records, in the
  // caller's transaction; a post or target that is gone is left alone.
  void finishDelete(WriteTx& tx, const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, Actor actor);
  void setRateSleeper(RateSleeper sleeper);

  // ---- Used by the service's own operations only ----

  // One delete request for the target, its credentials and recent writes read
  // anew; an engine failure other than engineUnavailable becomes an
  // unconfirmed result so the target records that it may be gone.
  EngineOperationResult deleteOnce(EngineControlling& engine, const Account& account,
                                   const PostTarget& target,
                                   const std::optional<ApiCredentials>& credentials);
  void waitForRate(std::chrono::seconds wait);
  // The parts of finishPublish: keeping a post the network's scheduler refused
  // for this computer to publish; recording the result on the target, the post,
  // the audit log and the account in one transaction; the account's status the
  // result implies (true when saved); the attempt's rate events, best effort.
  void keepOnThisComputer(const std::string& postId, const std::string& targetId,
                          const EngineOperationResult& result);
  void recordFinish(const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, PublishMode mode);
  bool applyAccountStatus(WriteTx& tx, const std::string& accountId,
                          const TargetResolution& resolution, const EngineOperationResult& result,
                          Timestamp now);
  void recordAttemptRateEvents(const std::string& postId, const std::string& targetId,
                               const std::vector<RateEvent>& events);
  // Captures the analytics event of a finished attempt; never fails.
  void trackPublish(const std::string& postId, const std::string& targetId,
                    const EngineOperationResult& result, PublishMode mode);

  // The cache of due times, for a whole read that hands it the waiting posts.
  DuePostsCache& duePosts() { return *duePosts_; }

 private:
  Locked<RateSleeper> rateSleeper_;
  // When each waiting post can first have a due target, checked against the
  // store's change numbers on every scheduler tick.
  std::unique_ptr<DuePostsCache> duePosts_;
  Locked<std::shared_ptr<MediaFitting>> mediaFitter_;
};

}  // namespace larkwell
