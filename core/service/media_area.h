#pragma once
// The media area of the service: media facts probed and stored, each target's
// pre-publish check (the engine's or the local rules'), and previews of stored
// targets and composer drafts.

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

// A target's check, and whether the engine (rather than the local rules) made it.
struct CheckResult {
  TargetCheck check;
  bool checkedByEngine = false;
};

class MediaArea final : public ServiceArea {
 public:
  MediaArea(ServiceShared& shared, CoreService& service);
  ~MediaArea();

  // The check request of one target. With an account identifier that reads,
  // viaDeveloperApp is the account's developer-app switch; otherwise absent.
  EnginePostCheckParams checkParams(Network network, const std::string& text,
                                    const std::optional<std::vector<std::string>>& comments,
                                    const std::optional<TargetOptions>& options,
                                    const std::vector<MediaItem>& media,
                                    const std::optional<std::string>& accountId);
  // The engine's check while it runs and answers, else the local rules; with
  // the problems of publishing from this computer appended. Never fails.
  CheckResult runCheck(const EnginePostCheckParams& request);
  // The problems that exist only because this computer publishes: a Threads
  // target with a video.
  static std::vector<TargetProblem> macOnlyProblems(const EnginePostCheckParams& request);
  // "<network> would refuse this: " and each problem's message and hint.
  static std::string describe(const std::vector<TargetProblem>& problems, Network network);
  // The media items in the order asked (missing ones left out), with sizes and
  // durations probed and stored where they were missing. Never fails; an
  // unreadable media table gives an empty list.
  std::vector<MediaItem> mediaFacts(const std::vector<std::string>& ids);
  // The item's file in the media folder; none when its stored name is not one
  // plain file name, so that a stored path never reaches outside the folder.
  std::optional<std::filesystem::path> libraryFile(const MediaItem& item) const;
  // mediaFacts of one item on the service's background pool; returns at once.
  void probeLater(const std::string& mediaId);
  // Replaces the media probe (none: nothing is probed).
  void attach(std::shared_ptr<MediaProbing> probe);

  // How a stored target will look on its network. Never fails: an unreadable
  // account, a stopped engine or an unreadable file each make the preview
  // poorer, never an error. Blocks on probes and thumbnails; run it off the
  // main thread.
  PublishPreview preview(const Post& post, const PostTarget& target);
  // The same for a composer draft; the live address is the given one.
  PublishPreview preview(const DraftPreview& draft);
  // The pictures of the media items as the plan fits them: the fitted file
  // when publishing already made it, else the fit applied to a bounded
  // thumbnail. Never fails.
  std::vector<PreviewMedia> previewMedia(const std::vector<MediaItem>& items, const FitPlan& plan,
                                         const std::optional<TargetOptions>& options);
  // A photo decoded from its full image, or a video's frame at `atMs` (its
  // first without), upright and at most 1080 pixels on its longer side; none
  // when the file cannot be read.
  static PreviewImageRef thumbnail(const std::filesystem::path& file, MediaKind kind,
                                   std::optional<int64_t> atMs);

 private:
  Locked<std::shared_ptr<MediaProbing>> mediaProbe_;
};

}  // namespace larkwell
