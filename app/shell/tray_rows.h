#pragma once
// What the tray panel shows, as values: the tray icon's label, the rows that
// count the work waiting for the user, the next scheduled posts, and the
// engine dot. Display-free; the panel lays them out.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/model/post_list.h"
#include "app/ui/presentation.h"
#include "core/contract/account.h"
#include "core/contract/engine_protocol_health.h"
#include "core/contract/post.h"
#include "core/contract/post_messages.h"

namespace larkwell::TrayRows {

// The tray icon's name: "Larkwell", or "Larkwell: 3 waiting for approval".
QString label(int64_t needsApprovalCount);

// A row that leads into the main window on a schedule filter.
struct CountRow {
  QString text;
  const char* glyph = nullptr;
  Tone tone = Tone::approval;
  PostFilter filter = PostFilter::all;
  bool operator==(const CountRow& other) const {
    return text == other.text && std::string_view(glyph) == std::string_view(other.glyph) &&
           tone == other.tone && filter == other.filter;
  }
};

// The approval row, the failed row and one row per account that needs the
// user, each only when it has something to say.
std::vector<CountRow> countRows(int64_t needsApprovalCount, int64_t failedCount,
                                const std::vector<Account>& accounts);

// How many upcoming posts the panel lists.
inline constexpr size_t kNextUpCount = 4;
// The scheduled posts still to come, earliest first (ties keep the list's
// order), at most four.
std::vector<PostSummary> nextUp(const PostRefs& posts, Timestamp now);
// The post's networks in target order, each once.
std::vector<Network> networks(const PostSummary& post);

// The engine dot: the published colour while the engine runs, else the
// approval colour; its help text "Browser engine: " and the state.
Tone engineTone(EngineState state);
QString engineHelp(EngineState state);

// The elements in order, each later repeat removed.
template <class T>
std::vector<T> uniqued(const std::vector<T>& items) {
  std::vector<T> out;
  for (const auto& item : items) {
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  }
  return out;
}

}  // namespace larkwell::TrayRows
