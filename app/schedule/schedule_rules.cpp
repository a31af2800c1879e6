/*
 * Turns post summaries into what the schedule screens show: bulk bar state, empty state texts, the
 * post menu, chip colours and labels, and sortable list rows. The functions keep no state, so a
 * result follows from the arguments, plus the locale for text and the palette for colours. The
 * menu path runs from a clicked post through the choice of ids to a lookup, then builds items from
 * the posts found. The list path first builds a row with its labels and sort keys, and a
 * comparison then reads those stored keys. Approval rules and status tones are defined once at the
 * top and shared by the parts that need them.
 */
#include "app/schedule/schedule_rules.h"

#include <QUrl>

#include <algorithm>
#include <limits>

#include "app/ui/format.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "core/foundation/json.h"
#include "core/rules/network_catalog.h"

namespace larkwell {

namespace {

// Shared by the bulk bar and the post menu, so both offer approval for the same statuses. Drafts
// count too, not just posts already waiting for approval.
bool approvable(const PostSummary& p) {
  return p.status == PostStatus::draft || p.status == PostStatus::needsApproval;
}

// Only the plural text carries a %1, so one post gives "Approve" and three give "Approve 3 Posts".
// Zero would take the plural form; the menu code calls this only with at least one post. Both
// texts are read as Latin-1, so they can't hold characters outside it.
QString countedTitle(const char* one, const char* many, size_t n) {
  return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n);
}

QString methodLabel(ConnectionMethod method) {
  switch (method) {
    case ConnectionMethod::inPage:
      return QStringLiteral("In-page");
    case ConnectionMethod::webUi:
      return QStringLiteral("Web UI");
    case ConnectionMethod::officialApi:
      return QStringLiteral("Official API");
  }
  return {};
}

// The colour is taken by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// Draft and rejected have no tone. A caller must either handle the empty result, as accent does,
// or rule those two out first, as timeColor does.
std::optional<Tone> statusTone(PostStatus status) {
  switch (status) {
    case PostStatus::needsApproval:
      return Tone::approval;
    case PostStatus::scheduled:
      return Tone::scheduled;
    case PostStatus::publishing:
      return Tone::publishing;
    case PostStatus::published:
      return Tone::published;
    case PostStatus::failed:
      return Tone::failed;
    case PostStatus::draft:
    case PostStatus::rejected:
      break;
  }
  return std::nullopt;
}

int compareText(const QString& a, const QString& b) {
  return QString::localeAwareCompare(a, b);
}

}  // namespace

// ---- Bulk bar ----

BulkBarState bulkBar(const PostRefs& selected) {
  // The count covers the whole selection, while the button titles and ids cover only posts that
  // can still be approved. With a draft, a post needing approval and a scheduled one selected, the
  // bar reads "3 selected" beside "Approve 2" and "Reject 2". With none approvable the titles show
  // 0 and the actions are disabled.
  BulkBarState state;
  state.shown = selected.size() >= 2;
  state.count = QStringLiteral("%1 selected").arg(selected.size());
  for (const PostSummary& p : selected) {
    if (approvable(p)) state.actionable.push_back(p.id);
  }
  state.rejectTitle = QStringLiteral("Reject %1").arg(state.actionable.size());
  state.approveTitle = QStringLiteral("Approve %1").arg(state.actionable.size());
  state.actionsEnabled = !state.actionable.empty();
  return state;
}

// ---- Empty states ----

ScheduleEmptyText scheduleEmptyText(PostFilter filter) {
  using Action = ScheduleEmptyText::Action;
  // Used for both the unfiltered and the draft view, since writing a post fills either one.
  const QString write =
      QStringLiteral("Write a post yourself, or ask your agent to propose a week of posts.");
  const QString showAll = QStringLiteral("Show All Posts");
  // There is no default case, so a compiler that warns about unhandled enum values can point out a
  // new filter here. In each entry the button title and the action must be changed together, as
  // nothing else ties them.
  switch (filter) {
    case PostFilter::all:
      return {QStringLiteral("No posts yet"), "calendar", write, QStringLiteral("New Post"),
              Action::newPost};
    case PostFilter::needsApproval:
      return {QStringLiteral("Nothing waits for you"), "hand.raised",
              QStringLiteral("Posts your agent proposes land here. You approve, edit or reject "
                             "each one."),
              QStringLiteral("Copy a Prompt for Your Agent"), Action::copyPrompt};
    case PostFilter::scheduled:
      return {QStringLiteral("Nothing scheduled"), "clock",
              QStringLiteral("Approved posts with a time wait here until they go out."), showAll,
              Action::showAll};
    case PostFilter::draft:
      return {QStringLiteral("No drafts"), "pencil.line", write, QStringLiteral("New Post"),
              Action::newPost};
    case PostFilter::published:
      return {QStringLiteral("Nothing published yet"), "checkmark.circle",
              QStringLiteral("Posts that went out show up here with a link to the live post."),
              showAll, Action::showAll};
    case PostFilter::failed:
      return {QStringLiteral("No failures"), "exclamationmark.triangle",
              QStringLiteral("When a network refuses a post, it shows up here with the reason "
                             "and what to do next."),
              showAll, Action::showAll};
  }
  return {};
}

// ---- Post actions menu ----

std::vector<std::string> contextMenuIds(const std::set<std::string>& selected,
                                        const std::string& postId) {
  // A click inside the selection acts on all of it, in the set's sorted order; a click outside
  // acts on that post alone. With a and b selected, a click on b gives both and a click on c gives
  // just c.
  if (selected.contains(postId)) return {selected.begin(), selected.end()};
  return {postId};
}

// Requires an explicit http or https scheme and a host. "example.com/post" fails for lack of a
// scheme, and a file or mailto address fails on its scheme.
bool isWebAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// Builds up to three sections in order: approval, single post, delete. Two drafts give "Approve 2
// Posts", "Reject 2 Posts", a divider and "Delete 2 Posts". A draft with a published post gives
// plain "Approve" and "Reject" for the draft only; deletion is blocked, so the divider left at the
// end is removed.
std::vector<PostMenuItem> postActionsMenu(const std::vector<std::string>& ids,
                                          const PostLookupFn& lookup) {
  using Kind = PostMenuItem::Kind;
  std::vector<PostSummary> posts;
  // Ids the lookup can't resolve drop out here, and everything below counts only posts found.
  // Three ids with one missing yield "Delete 2 Posts", and two ids with one missing get the
  // single-post items.
  for (const auto& id : ids) {
    if (auto p = lookup(id)) posts.push_back(std::move(*p));
  }
  std::vector<std::string> approvableIds;
  std::vector<std::string> allIds;
  bool locked = false;
  for (const PostSummary& p : posts) {
    allIds.push_back(p.id);
    if (approvable(p)) approvableIds.push_back(p.id);
    // One post that is publishing or published withholds deletion for the whole group, not just
    // for itself.
    if (p.status == PostStatus::publishing || p.status == PostStatus::published) locked = true;
  }

  std::vector<PostMenuItem> items;
  if (!approvableIds.empty()) {
    const size_t n = approvableIds.size();
    items.push_back({Kind::approve,
                     countedTitle("Approve", "Approve %1 Posts", n),
                     "checkmark",
                     false,
                     approvableIds,
                     {}});
    items.push_back({Kind::reject,
                     countedTitle("Reject", "Reject %1 Posts", n),
                     "xmark",
                     false,
                     approvableIds,
                     {}});
    items.push_back({Kind::divider, {}, nullptr, false, {}, {}});
  }
  if (posts.size() == 1) {
    const PostSummary& p = posts.front();
    // The ellipsis lies outside Latin-1, so this title is a UTF-16 literal and not passed through
    // countedTitle.
    if (isEditable(p))
      items.push_back({Kind::edit, QStringLiteral("Edit…"), "pencil", false, {p.id}, {}});
    if (p.status == PostStatus::failed) {
      items.push_back({Kind::retry, QStringLiteral("Retry"), "arrow.clockwise", false, {p.id}, {}});
    }
    const auto published =
        std::find_if(p.targets.begin(), p.targets.end(),
                     [](const TargetSummary& t) { return t.status == TargetStatus::published; });
    if (published != p.targets.end() && published->remoteUrl) {
      const QString address = QString::fromStdString(*published->remoteUrl);
      // The item carries the address to open, so it is added only once the address passes the web
      // check.
      if (isWebAddress(address)) {
        items.push_back({Kind::openOnNetwork,
                         QStringLiteral("Open on Network"),
                         "arrow.up.right.square",
                         false,
                         {p.id},
                         address});
      }
    }
    // Tests the targets and not the post's own status, so a failed post with one published target
    // can still offer this. It needs a remote id on that same target and doesn't depend on a link
    // being present.
    if (std::any_of(p.targets.begin(), p.targets.end(), [](const TargetSummary& t) {
          return t.status == TargetStatus::published && t.hasRemoteId;
        })) {
      items.push_back({Kind::deleteFromNetwork,
                       QStringLiteral("Delete from Network…"),
                       "trash",
                       true,
                       {p.id},
                       {}});
    }
    items.push_back({Kind::copyText, QStringLiteral("Copy Text"), "doc.on.doc", false, {p.id}, {}});
  }
  if (!posts.empty() && !locked) {
    // One line between sections, never at the menu's top.
    if (!items.empty() && items.back().kind != Kind::divider)
      items.push_back({Kind::divider, {}, nullptr, false, {}, {}});
    items.push_back({Kind::deletePosts,
                     countedTitle("Delete", "Delete %1 Posts", posts.size()),
                     "trash",
                     true,
                     allIds,
                     {}});
  }
  // Nothing follows the approval section's line.
  if (!items.empty() && items.back().kind == Kind::divider) items.pop_back();
  return items;
}

// ---- Post chip ----

QColor ChipLook::timeColor(const QPalette& palette) const {
  switch (status) {
    case PostStatus::draft:
    case PostStatus::published:
    case PostStatus::rejected:
      return DS::Palette::neutral(palette);
    default:
      // The dereference relies on the cases above: the statuses left over all have a tone. A new
      // status without a tone must be listed above, or this reads an empty optional.
      return DS::Palette::tone(*statusTone(status), palette);
  }
}

QColor ChipLook::accent(const QPalette& palette) const {
  // Unlike timeColor, a published post keeps its own tone here; only draft and rejected fall back
  // to neutral.
  const auto tone = statusTone(status);
  return tone ? DS::Palette::tone(*tone, palette) : DS::Palette::neutral(palette);
}

QColor ChipLook::fill(bool dark, const QPalette& palette) const {
  // Settles the statuses whose fill isn't a tint. The second switch depends on these returns,
  // because its default then stands for failed alone.
  switch (status) {
    case PostStatus::draft:
      return Qt::transparent;
    case PostStatus::published:
    case PostStatus::rejected:
      return DS::Palette::well(palette);
    default:
      break;
  }
  const Appearance appearance = dark ? Appearance::dark : Appearance::light;
  const ColorPair* pair = nullptr;
  switch (status) {
    case PostStatus::needsApproval:
      pair = &DS::Palette::approval;
      break;
    case PostStatus::scheduled:
      pair = &DS::Palette::scheduled;
      break;
    case PostStatus::publishing:
      pair = &DS::Palette::publishing;
      break;
    default:
      pair = &DS::Palette::failed;
      break;
  }
  // The tint is more opaque in dark mode, 0.2 against 0.11 in light.
  return withAlpha(pair->resolve(appearance), dark ? 0.2 : 0.11);
}

// Excludes the same two statuses that have no tone in statusTone.
bool ChipLook::hasBar() const {
  return status != PostStatus::draft && status != PostStatus::rejected;
}

// Returns null for draft, scheduled and rejected, so callers must check before using the name.
const char* ChipLook::glyph() const {
  switch (status) {
    case PostStatus::needsApproval:
      return "hand.raised.fill";
    case PostStatus::publishing:
      return "arrow.up";
    case PostStatus::published:
      return "checkmark";
    case PostStatus::failed:
      return "exclamationmark.triangle.fill";
    default:
      return nullptr;
  }
}

QString ChipLook::word() const {
  switch (status) {
    case PostStatus::draft:
      return QStringLiteral("Draft");
    case PostStatus::needsApproval:
      return QStringLiteral("Needs approval");
    case PostStatus::scheduled:
      return QStringLiteral("Scheduled");
    case PostStatus::publishing:
      return QStringLiteral("Publishing");
    case PostStatus::published:
      return QStringLiteral("Published");
    case PostStatus::failed:
      return QStringLiteral("Failed");
    case PostStatus::rejected:
      return QStringLiteral("Rejected");
  }
  return {};
}

// Lists each network once, sorted by wire string, so the order doesn't depend on how the targets
// are stored. rowNetworks drops duplicates too but keeps first-seen order.
std::vector<Network> chipNetworks(const PostSummary& post) {
  std::vector<Network> networks;
  for (const auto& t : post.targets) {
    if (std::find(networks.begin(), networks.end(), t.network) == networks.end())
      networks.push_back(t.network);
  }
  std::sort(networks.begin(), networks.end(),
            [](Network a, Network b) { return wireString(a) < wireString(b); });
  return networks;
}

QString chipAccessibleLabel(const PostSummary& post) {
  std::vector<QString> names;
  for (Network n : chipNetworks(post))
    names.push_back(QString::fromStdString(NetworkCatalog::displayName(n)));
  const QString time =
      post.scheduledAt ? Format::time(*post.scheduledAt) : QStringLiteral("no time");
  // Reads as status, time, networks, then text, for example "Draft, no time, " followed by the
  // network names, a colon and the post's text.
  return ChipLook::of(post.status).word() + QStringLiteral(", ") + time + QStringLiteral(", ") +
         Format::joined(names) + QStringLiteral(": ") + textOf(post);
}

QString chipToolTipText(const PostSummary& post) {
  QString text = textOf(post);
  if (isEditable(post)) text += QStringLiteral("\n\nDrag to another day or time to reschedule.");
  return text;
}

// ---- Post list ----

PostRowLabels postRowLabels(const PostSummary& post, const std::vector<Account>& accounts) {
  QStringList networks;
  QStringList handles;
  QStringList methods;
  // Network names and handles get one entry per target, so two accounts on one network show its
  // name twice. Methods are listed once each.
  for (const auto& t : post.targets) {
    networks << QString::fromStdString(NetworkCatalog::displayName(t.network));
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const Account& a) { return a.id == t.accountId; });
    // A target whose account isn't in the list adds no handle, so handles can be fewer than
    // networks and the two don't always match by position.
    if (account != accounts.end())
      handles << QStringLiteral("@") + QString::fromStdString(account->handle);
    // The method actually used wins over the planned one; a target with neither adds nothing.
    const auto method = t.usedMethod ? t.usedMethod : t.plannedMethod;
    if (method) {
      const QString label = methodLabel(*method);
      if (!methods.contains(label)) methods << label;
    }
  }
  return {networks.join(QStringLiteral(", ")), handles.join(QStringLiteral(", ")),
          methods.join(QStringLiteral(", "))};
}

Timestamp listTime(const PostSummary& post) {
  // A post without a time gets the largest possible value, so it sorts after dated posts in
  // ascending order. It is a sort key, not a time to display.
  return post.scheduledAt.value_or(Timestamp::fromMillis(std::numeric_limits<int64_t>::max()));
}

int statusOrder(const PostSummary& post) {
  // Sorting follows the enum's numeric values, so reordering the statuses changes the order of the
  // list.
  return int(post.status);
}

// Computes the text and labels once per row, so that rowLess compares stored values instead of
// rebuilding them at every comparison.
PostRow postRow(const PostSummary& post, const std::vector<Account>& accounts) {
  PostRow row;
  row.post = post;
  row.text = textOf(post);
  PostRowLabels labels = postRowLabels(post, accounts);
  row.networks = std::move(labels.networks);
  row.account = std::move(labels.account);
  row.time = listTime(post);
  row.statusOrder = statusOrder(post);
  row.method = std::move(labels.method);
  return row;
}

int compareListText(const QString& a, const QString& b) {
  return compareText(a, b);
}

QCollator listTextCollator() {
  // localeAwareCompare collates by the default locale, as this collator does.
  return QCollator(QLocale());
}

// A strict "less than" in ascending order: equal rows give false both ways, as std::sort requires.
// For descending order swap the arguments; negating the result would make equal rows count as less
// than each other. Ties aren't broken here, so keeping their earlier order takes a stable sort.
bool rowLess(const PostRow& a, const PostRow& b, PostColumn key) {
  switch (key) {
    case PostColumn::content:
      return compareText(a.text, b.text) < 0;
    case PostColumn::network:
      return compareText(a.networks, b.networks) < 0;
    case PostColumn::account:
      return compareText(a.account, b.account) < 0;
    case PostColumn::time:
      return a.time < b.time;
    case PostColumn::status:
      return a.statusOrder < b.statusOrder;
    case PostColumn::method:
      return compareText(a.method, b.method) < 0;
  }
  return false;
}

std::vector<Network> rowNetworks(const PostSummary& post) {
  std::vector<Network> networks;
  for (const auto& t : post.targets) {
    if (std::find(networks.begin(), networks.end(), t.network) == networks.end())
      networks.push_back(t.network);
  }
  return networks;
}

}  // namespace larkwell
