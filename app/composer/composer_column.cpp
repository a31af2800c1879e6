/*
 * Works out what the composer shows and changes for each chosen account, from its state, the
 * account list and the library. One lookup, textFor, decides which text an account gets; the
 * preview source, the check against a shown source and the budgets all go through it, so they
 * agree. An override exists when its key is in the map, whatever its text. Functions that walk the
 * accounts follow the order of the list they are given, not that of the selected ids. Only
 * importFiles touches the error members of the state.
 */
#include "app/composer/composer_column.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "core/rules/network_catalog.h"
#include "core/rules/publish_rules.h"

namespace larkwell::Composer {

// ---- Per-account text ----

bool hasOverride(const ComposerState& state, const std::string& accountId) {
  return state.overrides.contains(accountId);
}

void setOverride(ComposerState& state, const std::string& accountId, bool on) {
  if (!on) {
    state.overrides.erase(accountId);
  } else if (!state.overrides.contains(accountId)) {
    // A copy: later edits of the shared text do not reach this account.
    state.overrides[accountId] = state.text;
  }
}

// An empty result has two meanings, no override or an emptied one; hasOverride tells them apart.
std::string overrideText(const ComposerState& state, const std::string& accountId) {
  const auto found = state.overrides.find(accountId);
  return found == state.overrides.end() ? std::string() : found->second;
}

// This also creates the override when there is none, so a call for an account without one switches
// it on.
void setOverrideText(ComposerState& state, const std::string& accountId, std::string text) {
  state.overrides[accountId] = std::move(text);
}

bool isSelected(const ComposerState& state, const std::string& accountId) {
  return state.accountIds.contains(accountId);
}

// Only the id set changes. The account's override, comments and options stay in the state and
// apply again when it is chosen again.
void setSelected(ComposerState& state, const std::string& accountId, bool on) {
  if (on) {
    state.accountIds.insert(accountId);
  } else {
    state.accountIds.erase(accountId);
  }
}

// The reference points into the state: copy the text before changing or erasing the override, or
// before the state goes away.
const std::string& textFor(const ComposerState& state, const std::string& accountId) {
  const auto found = state.overrides.find(accountId);
  return found == state.overrides.end() ? state.text : found->second;
}

std::string overrideToggleTitle(Network network) {
  return "Different text for " + NetworkCatalog::displayName(network);
}

// An account without stored comments gets an empty list and one without stored options gets no
// value; showsSource relies on both defaults.
PreviewSource previewSource(const ComposerState& state, const Account& account) {
  PreviewSource::Draft draft;
  draft.account = account;
  draft.text = textFor(state, account.id);
  if (const auto found = state.comments.find(account.id); found != state.comments.end())
    draft.comments = found->second;
  if (const auto found = state.options.find(account.id); found != state.options.end())
    draft.options = found->second;
  draft.mediaIds = state.mediaIds;
  return PreviewSource::draft(std::move(draft));
}

// This mirrors previewSource field by field. A field added there needs a comparison here as well,
// or a card keeps showing its old content after that field changes.
bool showsSource(const PreviewSource& source, const ComposerState& state, const Account& account) {
  const auto* draft = std::get_if<PreviewSource::Draft>(&source.value);
  if (!draft || draft->account != account || draft->text != textFor(state, account.id) ||
      draft->mediaIds != state.mediaIds)
    return false;
  // No entry and an entry holding an empty list count as the same, since previewSource gives an
  // empty list for both.
  const auto comments = state.comments.find(account.id);
  if (comments == state.comments.end() ? !draft->comments.empty()
                                       : draft->comments != comments->second)
    return false;
  // Here the two cases differ: stored default options do not match a draft that has no options.
  const auto options = state.options.find(account.id);
  return options == state.options.end() ? !draft->options.has_value()
                                        : draft->options == options->second;
}

// ---- Character budgets ----

int64_t budgetLimit(Network network) {
  // Every limit must stay above zero, because budgets() divides by it.
  switch (network) {
    case Network::x:
      return 280;
    case Network::instagram:
      return 2200;
    case Network::threads:
      return 500;
    case Network::tiktok:
      return 2200;
    case Network::facebook:
      return 63206;
    case Network::youtube:
      return 5000;
    case Network::bluesky:
      return 300;
    case Network::nostr:
      return 10000;
    case Network::discord:
      return 2000;
    case Network::devto:
      return 100000;
    case Network::fixture:
      return 500;
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler that
  // checks enum switches can point out a network added without a limit.
  return 500;
}

// A selected id that no account in the list has adds nothing. The order matters to budgets(),
// which measures the first text of each network.
std::vector<std::pair<Network, std::string>> budgetTargets(const ComposerState& state,
                                                           const std::vector<Account>& accounts) {
  std::vector<std::pair<Network, std::string>> out;
  for (const Account& account : accounts)
    if (state.accountIds.contains(account.id))
      out.emplace_back(account.network, textFor(state, account.id));
  return out;
}

std::vector<Budget> budgets(const std::vector<std::pair<Network, std::string>>& targets) {
  // Keyed by wire name: the map keeps the first text of each network, in order.
  std::map<std::string, std::pair<Network, const std::string*>> first;
  // The map stores pointers into targets, which outlives it, so no text is copied. For X with "Hi"
  // and then X with "Shared text", the second try_emplace does nothing and "Hi" is measured.
  for (const auto& [network, text] : targets)
    first.try_emplace(wireString(network), network, &text);

  std::vector<Budget> out;
  out.reserve(first.size());
  for (const auto& [wire, entry] : first) {
    Budget budget;
    budget.network = entry.first;
    budget.limit = budgetLimit(entry.first);
    budget.count = PublishRules::count(entry.first, *entry.second);
    budget.over = budget.count > budget.limit;
    // Capped so that the ring stops at a full turn: 281 of 280 gives 1.
    budget.fraction = std::min(1.0, double(budget.count) / double(budget.limit));
    // Tested first, because a count over the limit is also above nine tenths of it. For a limit of
    // 280 the boundary is 252: 252 keeps the accent tone, 253 to 280 get approval and 281 gets
    // failed.
    if (budget.over) {
      budget.tone = BudgetTone::failed;
    } else if (double(budget.count) > 0.9 * double(budget.limit)) {
      budget.tone = BudgetTone::approval;
    }
    // The check carries just the two numbers that the figure is written from.
    TargetCheck check;
    check.count = budget.count;
    check.limit = budget.limit;
    budget.figure = PreviewCardText::figure(check).text;
    // QString::number adds no digit grouping, so the label says "2200" where the figure shows
    // "2,200".
    budget.spokenLabel = QString::fromStdString(NetworkCatalog::displayName(entry.first)) +
                         QStringLiteral(": ") + QString::number(budget.count) +
                         QStringLiteral(" of ") + QString::number(budget.limit) +
                         QStringLiteral(" characters");
    if (budget.over) budget.spokenLabel += QStringLiteral(", over the limit");
    out.push_back(std::move(budget));
  }
  return out;
}

// ---- Media strip ----

std::string_view tileHelp(std::string_view title) {
  return title == kLibraryTitle ? kLibraryHelp : kImportHelp;
}

// The order of the result is also the order in which mediaWarning names the networks.
std::vector<Network> mediaNetworks(const ComposerState& state,
                                   const std::vector<Account>& accounts) {
  std::vector<Network> out;
  for (const Account& account : accounts)
    if (state.accountIds.contains(account.id) &&
        std::find(out.begin(), out.end(), account.network) == out.end())
      out.push_back(account.network);
  return out;
}

std::optional<std::string> mediaWarning(const std::vector<std::string>& mediaIds,
                                        const std::vector<Network>& networks) {
  // Only emptiness counts; the ids are not looked up in the library.
  if (!mediaIds.empty()) return std::nullopt;
  std::vector<std::string> needing;
  for (Network network : networks)
    if (NetworkCatalog::requiresMedia(network))
      needing.push_back(NetworkCatalog::displayName(network));
  if (needing.empty()) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < needing.size(); ++i) {
    if (i > 0) text += " and ";
    text += needing[i];
  }
  text += needing.size() == 1 ? " needs" : " need";
  return text + " an image or video.";
}

std::vector<StripEntry> stripEntries(const std::vector<std::string>& mediaIds,
                                     const std::vector<MediaItem>& library) {
  std::vector<StripEntry> out;
  // The number comes from the index, not from the size of the result. An id listed twice gives two
  // entries with different numbers.
  for (size_t p = 0; p < mediaIds.size(); ++p) {
    const auto item = std::find_if(library.begin(), library.end(),
                                   [&](const MediaItem& m) { return m.id == mediaIds[p]; });
    if (item != library.end()) out.push_back({int(p) + 1, *item});
  }
  return out;
}

void removeMedia(std::vector<std::string>& mediaIds, const std::string& id) {
  std::erase(mediaIds, id);
}

// The choice rests on how the item was drawn when it was clicked; the selection itself is not
// searched. Taking out removes every occurrence of the id.
void togglePicked(std::vector<std::string>& selection, const std::string& id, bool drawnSelected) {
  if (drawnSelected) {
    removeMedia(selection, id);
  } else {
    selection.push_back(id);
  }
}

// ---- Import ----

const std::vector<std::string>& imageExtensions() {
  // The photo formats the library reads (no BMP: none of its own decoders does).
  static const std::vector<std::string> list = {"jpg",  "jpeg", "png",  "gif", "webp",
                                                "heic", "heif", "avif", "tif", "tiff"};
  return list;
}

// Built at the first call and kept for the life of the program, so the reference stays valid.
const std::vector<std::string>& videoExtensions() {
  static const std::vector<std::string> list = {"mp4",  "m4v", "mov", "avi", "mpg",
                                                "mpeg", "3gp", "3g2", "mkv", "webm"};
  return list;
}

// Each extension gives two patterns, lower case first: "jpg" becomes "*.jpg *.JPG".
QStringList importFilters() {
  // The dialog matches patterns by case on Linux: both cases are listed.
  auto patterns = [](const std::vector<std::string>& extensions) {
    QStringList out;
    for (const std::string& extension : extensions) {
      const QString lower = QString::fromStdString(extension);
      out << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    }
    return out.join(QLatin1Char(' '));
  };
  const QString images = patterns(imageExtensions());
  const QString videos = patterns(videoExtensions());
  return {
      QStringLiteral("Images and videos (") + images + QLatin1Char(' ') + videos + QLatin1Char(')'),
      QStringLiteral("Images (") + images + QLatin1Char(')'),
      QStringLiteral("Videos (") + videos + QLatin1Char(')')};
}

// Only the last part of the path is named: "bad/one.txt" gives "one.txt".
std::string refusalLine(const std::string& path, const std::string& message) {
  return std::filesystem::path(path).filename().string() + " was not imported. " + message;
}

bool importFiles(ComposerState& state, const std::vector<std::string>& paths,
                 const MediaImporter& importer) {
  if (!importer) return false;
  std::string refused;
  for (const std::string& path : paths) {
    try {
      // The importer runs before anything is appended, so a file that throws leaves the list as it
      // was and earlier files stay in it.
      state.mediaIds.push_back(importer(path).id);
    } catch (const std::exception& error) {
      // A CoreError's text is its message, such as "Only image and video
      // files can be imported."; the name says which of the files it was.
      if (!refused.empty()) refused += '\n';
      refused += refusalLine(path, error.what());
    }
  }
  if (!refused.empty()) {
    // Copied here and moved on the next line, in that order, so both members hold the same text. A
    // later import compares them to tell whether the error on show is still the one an import
    // wrote.
    state.error = refused;
    state.importRefusal = std::move(refused);
  } else if (!paths.empty()) {
    // Every file taken: an earlier import's refusal no longer holds.
    if (state.error && state.error == state.importRefusal) state.error.reset();
    // Forgotten even when another error is on show, so that error cannot be matched with an old
    // refusal later.
    state.importRefusal.reset();
  }
  // True even when every file was refused or the list was empty; false stands only for a missing
  // importer.
  return true;
}

}  // namespace larkwell::Composer
