#pragma once
// The composer's per-account and media rules, without a display: each chosen
// account's own text (switched on from the shared text, kept when emptied),
// the selection flag the chips write, what each preview card is given, the
// character budget of each network the post goes to, the media strip's
// numbers and warning, the library picker's toggling and the import loop.
// Pure functions over the composer's state; main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/composer/composer_state.h"
#include "app/inspector/inspector_rules.h"

namespace larkwell::Composer {

// ---- Per-account text ----

inline constexpr std::string_view kPreviewHeading = "How it will look";
inline constexpr std::string_view kNoAccountTitle = "No account chosen";
inline constexpr std::string_view kNoAccountMessage =
    "Choose an account to see the post as each network will show it.";
inline constexpr std::string_view kSourceHeading = "Source";
inline constexpr std::string_view kComingSoon = "Publishing here is coming soon.";

// The account has a text of its own (an empty one included).
bool hasOverride(const ComposerState& state, const std::string& accountId);
// On: keeps the account's text when it has one, else starts it from the
// shared text of this moment. Off: forgets it, so switching on again starts
// from the shared text once more.
void setOverride(ComposerState& state, const std::string& accountId, bool on);
// The account's own text, or empty without one.
std::string overrideText(const ComposerState& state, const std::string& accountId);
// Stores the text as the account's own, even an empty one.
void setOverrideText(ComposerState& state, const std::string& accountId, std::string text);
// The chips' flag: inserting or removing the account's identifier.
bool isSelected(const ComposerState& state, const std::string& accountId);
void setSelected(ComposerState& state, const std::string& accountId, bool on);

// The text that goes to the account: its own when it has one, else the shared.
const std::string& textFor(const ComposerState& state, const std::string& accountId);
// "Different text for TikTok".
std::string overrideToggleTitle(Network network);
// What the account's preview card draws.
PreviewSource previewSource(const ComposerState& state, const Account& account);
// Whether `source` is what previewSource() gives for the account, without
// building it: most evaluations leave every card as it is.
bool showsSource(const PreviewSource& source, const ComposerState& state, const Account& account);

// ---- Character budgets ----

inline constexpr std::string_view kBudgetsHint =
    "Pick an account to see each network's character limit.";

// The limit the budget row measures a network's text against, whatever the
// target's options.
int64_t budgetLimit(Network network);

enum class BudgetTone { accent, approval, failed };

struct Budget {
  Network network = Network::x;
  int64_t count = 0;
  int64_t limit = 0;
  bool over = false;
  // Count over limit, at most 1.
  double fraction = 0;
  BudgetTone tone = BudgetTone::accent;
  QString figure;       // "120/2,200" or "12 over"
  QString spokenLabel;  // "TikTok: 120 of 2200 characters[, over the limit]"
  bool operator==(const Budget&) const = default;
};

// The accounts chosen with the text each one receives, in the order of the
// selected accounts.
std::vector<std::pair<Network, std::string>> budgetTargets(const ComposerState& state,
                                                           const std::vector<Account>& accounts);
// One budget per network, measuring the first of its accounts' texts, ordered
// by the network's wire name.
std::vector<Budget> budgets(const std::vector<std::pair<Network, std::string>>& targets);

// ---- Media strip ----

inline constexpr std::string_view kLibraryTitle = "Library";
inline constexpr std::string_view kImportTitle = "Import";
inline constexpr std::string_view kLibraryHelp = "Pick from the media library";
inline constexpr std::string_view kImportHelp = "Import images or videos from disk";
inline constexpr std::string_view kPickerTitle = "Media Library";
inline constexpr std::string_view kPickerEmpty =
    "Imported images and videos stay here, so you can reuse them across posts.";
inline constexpr std::string_view kPickerImport = "Import Images or Videos\u2026";

// The help of an add tile, chosen by its title.
std::string_view tileHelp(std::string_view title);

// The networks of the selected accounts, first occurrence kept.
std::vector<Network> mediaNetworks(const ComposerState& state,
                                   const std::vector<Account>& accounts);
// "Instagram and TikTok need an image or video." while the post has no media
// and some network needs it; none otherwise.
std::optional<std::string> mediaWarning(const std::vector<std::string>& mediaIds,
                                        const std::vector<Network>& networks);

// A thumbnail of the strip: the item and its position (from 1) in the post's
// media. An identifier the library does not hold is skipped, keeping its
// number.
struct StripEntry {
  int number = 0;
  MediaItem item;
  bool operator==(const StripEntry&) const = default;
};
std::vector<StripEntry> stripEntries(const std::vector<std::string>& mediaIds,
                                     const std::vector<MediaItem>& library);
// Removes every occurrence of the identifier, keeping the others' order.
void removeMedia(std::vector<std::string>& mediaIds, const std::string& id);
// A click in the picker: an item drawn as selected is taken out, any other is
// appended.
void togglePicked(std::vector<std::string>& selection, const std::string& id, bool drawnSelected);

// ---- Import ----

// The file types the library takes, by lower-case extension.
const std::vector<std::string>& imageExtensions();
const std::vector<std::string>& videoExtensions();
// The file dialog's filters: images and videos, images, videos.
QStringList importFilters();

// Copies one file into the library as the user; throws CoreError.
using MediaImporter = std::function<MediaItem(const std::string& path)>;
// "notes.txt was not imported. <the core's message>"
std::string refusalLine(const std::string& path, const std::string& message);
// Imports the files in order, appending each new item to the post's media; a
// refused file does not stop the others. When some are refused, the error
// line names each of them, one a line; an import without refusals clears an
// earlier import's refusal still shown, and leaves any other error. Without an importer (no running
// core) nothing happens and false is returned; otherwise true: the caller reloads its lists.
bool importFiles(ComposerState& state, const std::vector<std::string>& paths,
                 const MediaImporter& importer);

}  // namespace larkwell::Composer
