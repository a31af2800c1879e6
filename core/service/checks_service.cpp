// Pre-publish checks: the check request of one target, the engine's check with
// the local rules as fall-back, the problems of publishing from this computer,
// the sentence that explains problems to the user, and the media facts (pixel
// size and duration) that checks and fitting need, probed once and stored.

#include "core/rules/network_catalog.h"
#include "core/rules/publish_rules.h"
#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_accounts.h"
#include "core/store/stored_posts.h"

namespace larkwell {

MediaArea::MediaArea(ServiceShared& shared, CoreService& service) : ServiceArea(shared, service) {}

MediaArea::~MediaArea() = default;

namespace {

// Any kind other than video is passed on as an image. Facts not yet known are copied as they are.
FitSourceInput fitSource(const MediaItem& item) {
  FitSourceInput source;
  source.kind = item.kind == MediaKind::video ? FitSourceKind::video : FitSourceKind::image;
  source.width = item.width;
  source.height = item.height;
  source.durationSeconds = item.durationSeconds;
  return source;
}

// A missing duration matters for a video only; otherwise an image would be probed on every call.
bool needsProbe(const MediaItem& item) {
  return !item.width || !item.height || (item.kind == MediaKind::video && !item.durationSeconds);
}

}  // namespace

// Turns one target into a check request. Nothing is probed here: sizes and durations go in as the
// caller's items hold them, so facts that are still missing have to be filled by mediaFacts
// beforehand.
EnginePostCheckParams MediaArea::checkParams(
    Network network, const std::string& text,
    const std::optional<std::vector<std::string>>& comments,
    const std::optional<TargetOptions>& options, const std::vector<MediaItem>& media,
    const std::optional<std::string>& accountId) {
  EnginePostCheckParams request;
  request.network = network;
  request.text = text;
  // An empty list is sent as no comments, so the check sees a single form for "none".
  if (comments && !comments->empty()) request.comments = comments;
  request.options = options;
  for (const MediaItem& item : media) request.media.push_back(fitSource(item));
  if (accountId) {
    try {
      const auto account =
          db_.read([&](const ReadTx& tx) { return Docs::fetch<Account>(tx, *accountId); });
      // Stays unset without an account id or when the account is not found. An account that is
      // found gives a definite true or false.
      if (account) request.viaDeveloperApp = developerAppEnabled(*account);
    } catch (const std::exception&) {
      // An unreadable account leaves the route unknown.
    }
  }
  return request;
}

// Always returns a check: the engine's if it is running and answers, otherwise that of the local
// rules.
CheckResult MediaArea::runCheck(const EnginePostCheckParams& request) {
  CheckResult result;
  bool checked = false;
  if (const auto engine = this->engine()) {
    try {
      if (engine->health().state == EngineState::running) {
        result.check = engine->checkPost(request);
        result.checkedByEngine = true;
        // Set only after checkPost has returned, so a call that throws still leads to the local
        // rules.
        checked = true;
      }
    } catch (const std::exception&) {
      // Any engine failure falls back to the local rules, unreported.
    }
  }
  if (!checked) result.check = PublishRules::localCheck(request);
  // Added after either kind of check, and last. If the engine reports one problem for a Threads
  // video, the result holds two, the engine's first.
  for (TargetProblem& problem : macOnlyProblems(request))
    result.check.problems.push_back(std::move(problem));
  return result;
}

// Adds one problem however many videos the request holds; images and other networks add none.
std::vector<TargetProblem> MediaArea::macOnlyProblems(const EnginePostCheckParams& request) {
  if (request.network != Network::threads) return {};
  const bool video =
      std::any_of(request.media.begin(), request.media.end(),
                  [](const FitSourceInput& m) { return m.kind == FitSourceKind::video; });
  if (!video) return {};
  return {TargetProblem{
      "media",
      "Threads videos are not available in the desktop app yet: Threads fetches a video from a "
      "public address, which only Larkwell Server provides.",
      "Send the video to your other networks, or give Threads an image."}};
}

// On X, the message "Too long." with the hint "Cut it." gives "X would refuse this: Too long. Cut
// it." An empty list would leave a sentence ending at the colon.
std::string MediaArea::describe(const std::vector<TargetProblem>& problems, Network network) {
  std::string text = NetworkCatalog::displayName(network) + " would refuse this:";
  for (const TargetProblem& problem : problems) {
    text += " " + problem.message;
    if (problem.hint) text += " " + *problem.hint;
  }
  return text;
}

std::optional<std::filesystem::path> MediaArea::libraryFile(const MediaItem& item) const {
  // A stored file name is one name inside the media folder; anything else is
  // not read.
  const std::string& name = item.relativePath;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::nullopt;
  return paths_.media() / name;
}

// Returns the items in the order of the ids, repeats included. Unknown ids are dropped, so the
// result can be shorter than the request and must be matched by id, not by position. The read ends
// before the first probe, so no transaction stays open while files are examined.
std::vector<MediaItem> MediaArea::mediaFacts(const std::vector<std::string>& ids) {
  std::vector<MediaItem> items;
  try {
    items = db_.read([&](const ReadTx& tx) {
      std::vector<MediaItem> found;
      for (const std::string& id : ids)
        if (auto item = Docs::fetch<MediaItem>(tx, id)) found.push_back(std::move(*item));
      return found;
    });
  } catch (const std::exception&) {
    // A failed read gives an empty list instead of an exception.
    return {};
  }
  const auto probe = mediaProbe_.current();
  if (!probe) return items;
  // An identifier asked for twice is probed once.
  std::map<std::string, MediaItem> probedItems;
  for (MediaItem& item : items) {
    if (const auto it = probedItems.find(item.id); it != probedItems.end()) {
      item = it->second;
      continue;
    }
    const auto file = libraryFile(item);
    // An item that is complete, or whose file name is not accepted, is returned with its stored
    // facts.
    if (!needsProbe(item) || !file) continue;
    MediaProbeResult probed;
    try {
      probed = probe->probe(item.kind, *file);
    } catch (const std::exception&) {
      continue;
    }
    // Remembered before filling, so a probe that adds nothing is not repeated for the same id
    // either. A probe that threw is not remembered, and a repeat tries again.
    probedItems[item.id] = item;
    bool filled = false;
    // Only gaps are filled: a stored width of 1920 stays even if the probe says 640.
    if (!item.width && probed.width) item.width = probed.width, filled = true;
    if (!item.height && probed.height) item.height = probed.height, filled = true;
    if (!item.durationSeconds && probed.durationSeconds)
      item.durationSeconds = probed.durationSeconds, filled = true;
    if (!filled) continue;
    probedItems[item.id] = item;
    try {
      db_.write([&](WriteTx& tx) { Docs::save(tx, item); });
    } catch (const std::exception&) {
      // The caller still gets the probed facts; the next call probes again.
    }
  }
  return items;
}

void MediaArea::probeLater(const std::string& mediaId) {
  // The id is captured by value because the caller's string may be gone when the work runs. The
  // returned items are dropped; what counts is that mediaFacts stores them.
  runInBackground([this, mediaId] { mediaFacts({mediaId}); });
}

void MediaArea::attach(std::shared_ptr<MediaProbing> probe) {
  // The old probe is handed out of the lock and released at the end of the function, so its
  // destructor does not run while the lock is held.
  auto previous = mediaProbe_.withLock([&](auto& ref) { return std::exchange(ref, probe); });
}

}  // namespace larkwell
