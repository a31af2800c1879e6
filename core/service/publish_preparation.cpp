// Publish preparation: the last check of a target before the engine sees it,
// its cover, and the fitting of every photo and video to the network's frame
// rules; plus where media files and their fitted copies live.

#include <fmt/format.h>

#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

// A kind that is not video goes on as an image.
MediaInputKind inputKind(MediaKind kind) {
  return kind == MediaKind::video ? MediaInputKind::video : MediaInputKind::image;
}

}  // namespace

// The exchange hands the old fitter out of the lock, so if this was its last reference it is
// destroyed when the function ends, not while the lock is held.
void PublishingArea::attach(std::shared_ptr<MediaFitting> fitter) {
  auto previous = mediaFitter_.withLock([&](auto& ref) { return std::exchange(ref, fitter); });
}

// The steps run from problems to cover to fitting, and the first one that fails returns a held
// reason, so nothing is fitted for a post that is already refused.
PrepareOutcome PublishingArea::preparePublish(const Post& post, const PostTarget& target) {
  const auto held = [](std::string reason) {
    PrepareOutcome outcome;
    outcome.heldReason = std::move(reason);
    return outcome;
  };
  try {
    const std::vector<MediaItem> media = service_.mediaFacts(post.mediaIds);
    // An override that is set replaces the post's text even when it is empty; only a missing one
    // falls back.
    const EnginePostCheckParams request =
        service_.checkParams(target.network, target.textOverride.value_or(post.text),
                             target.comments, target.options, media, target.accountId);
    const CheckResult checked = service_.runCheck(request);
    if (!checked.check.problems.empty())
      return held(service_.describe(checked.check.problems, target.network));

    PreparedPublish prepared;
    if (target.options && target.options->coverMediaId) {
      std::optional<MediaItem> cover;
      try {
        // A failed read and a deleted document both leave the cover empty, so they share the held
        // reason below.
        cover = db_.read([&](const ReadTx& tx) {
          return Docs::fetch<MediaItem>(tx, *target.options->coverMediaId);
        });
      } catch (const std::exception&) {
      }
      if (!cover)
        return held(
            "The cover image is no longer in the media library. Pick another cover for this "
            "account.");
      prepared.cover = MediaInput{mediaURL(*cover).string(), inputKind(cover->kind), std::nullopt};
    }

    // One reference is taken for the whole loop, so an attach() in the meantime cannot switch
    // fitters halfway through a post.
    const auto fitter = mediaFitter_.current();
    std::vector<std::string> changes;
    for (size_t i = 0; i < media.size(); ++i) {
      const MediaItem& item = media[i];
      const std::filesystem::path source = mediaURL(item);
      const FitItem* fit = nullptr;
      // Fit items are matched by their index into the media list, not by their place in the
      // answer, and the first match wins.
      for (const FitItem& candidate : checked.check.fit.items) {
        if (candidate.index == static_cast<int64_t>(i)) {
          fit = &candidate;
          break;
        }
      }
      // With no fit item, or an action other than crop or pad, the source file is sent as it is. A
      // missing fitter therefore matters only once an item has to be changed.
      if (!fit || (fit->action != FitAction::crop && fit->action != FitAction::pad)) {
        prepared.media.push_back(MediaInput{source.string(), inputKind(item.kind), std::nullopt});
        continue;
      }
      std::filesystem::path fitted;
      try {
        // Thrown inside the try so that a missing fitter gives the same kind of held reason as a
        // failed fit.
        if (!fitter) throw CoreError(RpcErrorCode::internalError, "No media fitter is available.");
        fitted = fitter->fit(source, item.kind, *fit, target.network, fittedMediaDir(), item.id);
      } catch (const std::exception& e) {
        return held(fmt::format(
            "{} could not be fitted for {} ({}). Try another file or the other fit setting.",
            item.filename, NetworkCatalog::displayName(target.network), e.what()));
      }
      prepared.media.push_back(MediaInput{fitted.string(), inputKind(item.kind), std::nullopt});
      // A fit may carry no text, so this list can be shorter than the number of fitted files.
      if (fit->change) changes.push_back(*fit->change);
    }
    // Reached only when every item is ready. An empty list is passed on too, because it clears the
    // text of an earlier preparation.
    recordMediaChanges(post.id, target.id, changes);
    PrepareOutcome outcome;
    outcome.ready = std::move(prepared);
    return outcome;
  } catch (const std::exception& e) {
    // Every step above degrades on its own; this keeps the promise never to throw.
    return held(fmt::format("{} could not be prepared ({}).",
                            NetworkCatalog::displayName(target.network), e.what()));
  }
}

// Reads the post again by id instead of saving the caller's copy, so fields changed since that
// copy was read are not overwritten.
void PublishingArea::recordMediaChanges(const std::string& postId, const std::string& targetId,
                                        const std::vector<std::string>& changes) {
  try {
    change([&](WriteTx& tx, AfterCommit& after) {
      auto post = Docs::fetch<Post>(tx, postId);
      if (!post) return;
      PostTarget* target = nullptr;
      for (PostTarget& t : post->targets)
        if (t.id == targetId) target = &t;
      if (!target) return;
      // No changes are stored as no value, not as an empty list. If there was none before, nothing
      // is saved and no event goes out.
      if (changes.empty()) {
        if (!target->mediaChanges) return;
        target->mediaChanges.reset();
      } else {
        if (target->mediaChanges == changes) return;
        target->mediaChanges = changes;
      }
      Docs::save(tx, *post);
      if (!changes.empty()) {
        std::string joined;
        for (const std::string& text : changes) joined += (joined.empty() ? "" : "; ") + text;
        logOperation(tx, Actor::system, "media.fit",
                     "Fitted for " + NetworkCatalog::displayName(target->network) + ": " + joined,
                     {.accountId = target->accountId, .postId = postId});
      }
      after.emit(CoreEventKind::postsChanged, {postId});
    });
  } catch (const std::exception&) {
    // The post stays as it was; the next preparation writes the changes again.
  }
}

// Gives one source per item in the same order, so an index into the result is also an index into
// the items.
std::vector<FitSourceInput> PublishingArea::fitSources(const std::vector<MediaItem>& items) {
  std::vector<FitSourceInput> sources;
  sources.reserve(items.size());
  for (const MediaItem& item : items) {
    FitSourceInput source;
    source.kind = item.kind == MediaKind::video ? FitSourceKind::video : FitSourceKind::image;
    source.width = item.width;
    source.height = item.height;
    source.durationSeconds = item.durationSeconds;
    sources.push_back(source);
  }
  return sources;
}

std::filesystem::path PublishingArea::mediaURL(const MediaItem& item) const {
  // The stored name may hold folders, but never leaves the media folder: a root,
  // "." and ".." parts are dropped.
  std::filesystem::path path = paths_.media();
  // For "../sub/a.jpg" the ".." is skipped and the result is sub/a.jpg under the media folder. A
  // trailing slash yields an empty part, which is skipped as well.
  for (const auto& part : std::filesystem::path(item.relativePath).relative_path()) {
    if (part.empty() || part == "." || part == "..") continue;
    path /= part;
  }
  return path;
}

std::filesystem::path PublishingArea::fittedMediaDir() const {
  return paths_.media() / "fitted";
}

}  // namespace larkwell
