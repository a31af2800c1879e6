// Previews: how one target of a post will look on its network, built from the
// post, the account, the media facts, the check and the fitted files that
// publishing left behind, and for agents drawn as PNG images. Nothing here is
// stored, and apart from "posts.preview" refusing an unknown post or target,
// nothing fails: what cannot be read makes the preview poorer instead.

#include <algorithm>
#include <set>

#include "core/foundation/json.h"
#include "core/media/media_fitter.h"
#include "core/preview/preview_renderer.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

namespace {

// Longest side of every thumbnail and video frame a preview keeps.
constexpr double kThumbnailPixels = 1080;
// "posts.preview" draws at most this many targets.
constexpr size_t kTargetsPerCall = 10;
// Handle and display name when the target's account cannot be read.
constexpr std::string_view kFallbackHandle = "account";

// The height counts as at least 1, so a zero height cannot divide by zero: 1500 by 500 gives 3,
// and 1500 by 0 gives 1500.
double aspectOf(double width, double height) {
  return width / std::max(height, 1.0);
}

// Gives null for a missing or empty bitmap. The last argument is the row length in bytes, four per
// pixel with no padding between rows.
PreviewImageRef imageOf(const std::optional<Bitmap>& bitmap) {
  if (!bitmap || bitmap->empty()) return nullptr;
  return PreviewImage::fromRgba(bitmap->width, bitmap->height, bitmap->pixels->data(),
                                static_cast<std::size_t>(bitmap->width) * 4);
}

// The time matters for videos alone, where a missing one means the first frame. A file that cannot
// be decoded gives no bitmap instead of an exception, so callers need only test the result.
std::optional<Bitmap> thumbnailBitmap(const std::filesystem::path& file, MediaKind kind,
                                      std::optional<int64_t> atMs) {
  try {
    if (kind == MediaKind::video)
      return MediaFitter::videoFrame(file, atMs.value_or(0), kThumbnailPixels);
    return MediaFitter::imageThumbnail(file, kThumbnailPixels);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Strips spaces and tabs but not line breaks. For two spaces, "Ada" and a tab, begin is 2 and end
// is 4, so three characters are kept.
std::string trimmedBlanks(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Who posts it: the account's handle, and its display name trimmed unless it
// is blank or itself a handle.
void fillIdentity(PublishPreview& preview, const std::optional<Account>& account) {
  preview.handle = account ? account->handle : std::string(kFallbackHandle);
  const std::string name = account ? trimmedBlanks(account->displayName) : std::string();
  // The empty test must come first, because front() on an empty string is undefined.
  preview.displayName = name.empty() || name.front() == '@' ? preview.handle : name;
}

}  // namespace

PreviewImageRef MediaArea::thumbnail(const std::filesystem::path& file, MediaKind kind,
                                     std::optional<int64_t> atMs) {
  return imageOf(thumbnailBitmap(file, kind, atMs));
}

// Gives one entry per item, in the order of the items. The plan's entries are matched by position,
// not by media id, so the same media used twice can be fitted differently in each place.
std::vector<PreviewMedia> MediaArea::previewMedia(const std::vector<MediaItem>& items,
                                                  const FitPlan& plan,
                                                  const std::optional<TargetOptions>& options) {
  const std::optional<int64_t> atMs = options ? options->coverTimestampMs : std::nullopt;
  std::vector<PreviewMedia> out;
  for (size_t p = 0; p < items.size(); ++p) {
    const MediaItem& item = items[p];
    const auto fit = std::find_if(plan.items.begin(), plan.items.end(),
                                  [&](const FitItem& f) { return f.index == int64_t(p); });
    PreviewMedia media;
    // The position keeps the ids apart when a post holds the same media twice.
    media.id = item.id + "-" + std::to_string(p);
    media.kind = item.kind;
    media.durationSeconds = item.durationSeconds;
    // The list of alt texts may be shorter than the media; items past its end get none.
    if (options && options->altTexts && options->altTexts->size() > p)
      media.altText = (*options->altTexts)[p];
    const bool sized = item.width && item.height;
    const double defaultAspect = sized ? aspectOf(double(*item.width), double(*item.height)) : 1;
    const auto library = libraryFile(item);

    // The entry takes the shape of the fit's output only for a crop or pad that has one. Other
    // actions, and items the plan does not mention, show the library file in its own shape.
    if (fit != plan.items.end() &&
        (fit->action == FitAction::crop || fit->action == FitAction::pad) && fit->output) {
      const FitSize& output = *fit->output;
      const std::string ext = item.kind == MediaKind::video ? "mp4" : "jpg";
      // This name has to match the one MediaFitter::fit gives its result, built from the item id,
      // the key of the fit and the extension. If the two drift apart, the fitted file is not found
      // and the picture is built from the thumbnail instead.
      const auto fitted =
          paths_.fittedMedia() / (item.id + "-" + MediaFitter::planKey(*fit) + "." + ext);
      // The error_code overload reports a failed lookup as false instead of throwing, which leads
      // on to the thumbnail branch.
      std::error_code ec;
      if (std::filesystem::is_regular_file(fitted, ec)) {
        media.image = thumbnail(fitted, item.kind, atMs);
      } else if (library) {
        // Fitted in memory from the bounded thumbnail, never from the full file.
        if (const auto thumb = thumbnailBitmap(*library, item.kind, atMs)) {
          // The thumbnail may be smaller than the item, so the stored size is handed over too when
          // it is known.
          std::optional<MediaFitter::PixelSize> source;
          if (sized) source = MediaFitter::PixelSize{double(*item.width), double(*item.height)};
          // Shrinks the output so that its longer side is at most kThumbnailPixels, and never
          // enlarges it. An output of 1080 by 1350 gives 0.8, so 864 by 1080; one of 800 by 600
          // stays at 1.
          const double scale =
              std::min(1.0, kThumbnailPixels / std::max(output.width, output.height));
          try {
            media.image = imageOf(MediaFitter::apply(*thumb, *fit, source, scale));
          } catch (const std::exception&) {
            // No picture: the tile shows its placeholder.
          }
        }
      }
      // Set even when no picture could be made, so the placeholder has the shape of the fitted
      // result.
      media.aspect = aspectOf(output.width, output.height);
    } else {
      media.image = library ? thumbnail(*library, item.kind, atMs) : nullptr;
      // Without a stored width the shape comes from the picture. If there is no picture either,
      // defaultAspect is 1, a square.
      media.aspect = !item.width && media.image
                         ? aspectOf(media.image->width(), media.image->height())
                         : defaultAspect;
    }
    out.push_back(std::move(media));
  }
  return out;
}

// The order matters: the media facts feed the check, and the check's fit plan then shapes the
// media. Both steps must get the same item list, because the plan refers to items by their
// position in it.
PublishPreview MediaArea::preview(const DraftPreview& draft) {
  PublishPreview preview;
  preview.id = draft.id;
  preview.network = draft.network;
  preview.text = draft.text;
  preview.options = draft.options;
  const std::vector<MediaItem> items = mediaFacts(draft.mediaIds);
  const std::optional<std::string> accountId =
      draft.account ? std::optional<std::string>(draft.account->id) : std::nullopt;
  const CheckResult checked = runCheck(
      checkParams(draft.network, draft.text, draft.comments, draft.options, items, accountId));
  preview.check = checked.check;
  preview.checkedByEngine = checked.checkedByEngine;
  preview.media = previewMedia(items, checked.check.fit, draft.options);
  preview.liveUrl = draft.liveUrl;

  // Only an X article shows its cover.
  const auto& options = draft.options;
  if (draft.network == Network::x && options && options->postType == PostType::article &&
      options->coverMediaId) {
    try {
      const auto cover = db_.read(
          [&](const ReadTx& tx) { return Docs::fetch<MediaItem>(tx, *options->coverMediaId); });
      if (cover)
        if (const auto file = libraryFile(*cover))
          preview.cover = thumbnail(*file, cover->kind, std::nullopt);
    } catch (const std::exception&) {
      // No cover.
    }
  }
  fillIdentity(preview, draft.account);
  return preview;
}

// Turns a saved post and target into a draft and hands it to the overload above, so both routes
// give the same preview. An account that was deleted or cannot be read leaves the draft without
// one.
PublishPreview MediaArea::preview(const Post& post, const PostTarget& target) {
  DraftPreview draft;
  draft.id = target.id;
  try {
    draft.account =
        db_.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, target.accountId); });
  } catch (const std::exception&) {
    // The fallback identity.
  }
  draft.network = target.network;
  // An override that is present but empty still replaces the post's text.
  draft.text = target.textOverride ? *target.textOverride : post.text;
  draft.comments = target.comments;
  draft.options = target.options;
  draft.mediaIds = post.mediaIds;
  // A target in another status shows no address, even if it holds one.
  if (target.status == TargetStatus::published) draft.liveUrl = target.remoteUrl;
  return preview(draft);
}

PostsPreviewResult CoreService::postsPreview(const PostsPreviewParams& params) {
  // Stays outside the boundary call below; a missing post ends the request here, before any target
  // is looked at.
  const Post post = postsGet({params.postId});
  return boundary([&] {
    // These pointers lead into post.targets, so post must outlive the loop and its targets must
    // not change.
    std::vector<const PostTarget*> selected;
    if (params.targetIds) {
      // Every id is checked before anything is drawn, so one unknown id refuses the whole request.
      for (const std::string& id : *params.targetIds) {
        const bool known = std::any_of(post.targets.begin(), post.targets.end(),
                                       [&](const PostTarget& t) { return t.id == id; });
        if (!known) throw CoreError::notFound("Target", id);
      }
      // The set drops repeated ids, and walking the post's targets gives the post's order: asking
      // for the fourth and then the second returns the second first. A list that is present but
      // empty selects nothing, while a missing list selects all.
      const std::set<std::string> wanted(params.targetIds->begin(), params.targetIds->end());
      for (const PostTarget& target : post.targets)
        if (wanted.count(target.id)) selected.push_back(&target);
    } else {
      for (const PostTarget& target : post.targets) selected.push_back(&target);
    }
    // Cuts after ordering, so a post with 12 targets shows its first ten and drops the rest
    // without an error.
    if (selected.size() > kTargetsPerCall) selected.resize(kTargetsPerCall);

    const PreviewAppearance appearance = params.appearance.value_or(PreviewAppearance::light);
    PostsPreviewResult result;
    // One target at a time, so at most one drawing is in memory at once.
    for (const PostTarget* target : selected) {
      const PublishPreview preview = this->preview(post, *target);
      const RenderedPreviewItem rendered = PreviewRenderer::renderItem(preview, appearance);
      PostPreviewItem item;
      item.targetId = target->id;
      item.accountId = target->accountId;
      item.network = target->network;
      item.check = preview.check;
      // Without a drawing the image and its size stay unset, but the item still carries the check,
      // the address and the note.
      if (rendered.png) {
        item.png = base64Encode(rendered.png->bytes);
        item.width = rendered.png->width;
        item.height = rendered.png->height;
      }
      item.liveUrl = preview.liveUrl;
      item.note = rendered.note;
      result.items.push_back(std::move(item));
    }
    return result;
  });
}

}  // namespace larkwell
