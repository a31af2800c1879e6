/*
 * Gives view tests fixed surroundings and ways to inspect a built window. The scoped locale saves
 * the process-wide locale and zone, replaces them, and restores them in its destructor, so nested
 * objects must end in reverse order of creation. The gallery builds one column of components
 * twice, under a light and a dark palette, in a single window. The walks go down the widget or
 * accessibility tree and return one string per finding, so an empty list means nothing was found.
 */
#include "app/ui/ui_test_support.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/ui/components.h"
#include "app/ui/flow_layout.h"
#include "app/ui/format.h"
#include "app/ui/plain_text.h"
#include "core/foundation/counted.h"
#include "core/foundation/system_time_zone.h"

namespace larkwell::testing {

// ---- Locale ----------------------------------------------------------------

namespace {
std::string defaultZoneId() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string out;
  id.toUTF8String(out);
  return out;
}

// Changes the zone in three places that must agree: ICU's default, the TZ variable and the C
// library's state, which tzset rereads from TZ. No `tz` means the variable was not set at all, so
// it is removed; an empty value would mean something else.
void setZone(const std::string& id, const std::optional<std::string>& tz) {
  auto zone = SystemTimeZone::named(id);
  // adoptDefault takes ownership, hence release(). For an id it doesn't know, createTimeZone gives
  // ICU's unknown zone, not null.
  icu::TimeZone::adoptDefault(
      zone ? zone.release() : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  if (tz) {
    setenv("TZ", tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
}  // namespace

ScopedFormatLocale::ScopedFormatLocale(const char* locale, const char* timeZone)
    : previousLocale_(icu::Locale::getDefault().getName()), previousZone_(defaultZoneId()) {
  // Copied into a string, because the setenv in setZone may invalidate the pointer from getenv.
  if (const char* tz = std::getenv("TZ")) previousTz_ = tz;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(locale), status);
  // The same id goes to ICU and into TZ, so it must be a name both know, such as America/New_York.
  setZone(timeZone, std::string(timeZone));
}

ScopedFormatLocale::~ScopedFormatLocale() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(previousLocale_.c_str()), status);
  setZone(previousZone_, previousTz_);
}

// ---- Palettes --------------------------------------------------------------

QPalette lightPalette() {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

QPalette darkPalette() {
  QPalette p;
  const QColor window(30, 30, 32), text(235, 235, 240), base(40, 40, 44), button(52, 52, 56);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, button);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  // The bevel shades derive from the button colour: lighter(150) multiplies its HSV value by 1.5,
  // from 56 to 84, and darker(160) divides it by 1.6, to 35.
  p.setColor(QPalette::Light, button.lighter(150));
  p.setColor(QPalette::Midlight, button.lighter(125));
  p.setColor(QPalette::Mid, button.darker(120));
  p.setColor(QPalette::Dark, button.darker(160));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(47, 111, 219));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(235, 235, 240, 128));
  p.setColor(QPalette::Link, QColor(122, 180, 255));
  // Has to come after the calls above: setColor without a group writes the disabled group too and
  // would overwrite this grey.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, QColor(130, 130, 136));
  }
  return p;
}

double inkContrast(const QImage& image, const QRect& area, const QColor& background) {
  // 1 is the lowest ratio there is, and the result when `area` lies outside the image. `area`
  // counts the image's own pixels, so a grab at a device pixel ratio of 2 needs doubled
  // coordinates.
  double best = 1;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = std::max(best, DS::Contrast::ratio(image.pixelColor(x, y), background));
  return best;
}

// ---- Gallery ---------------------------------------------------------------

namespace {

QWidget* flowOf(double spacing, const std::vector<QWidget*>& children) {
  auto* box = new QWidget;
  auto* flow = new FlowLayout(spacing, box);
  for (QWidget* child : children) flow->addWidget(child);
  return box;
}

QWidget* galleryColumn(const QPalette& palette, Timestamp now) {
  auto* column = new QWidget;
  column->setPalette(palette);
  // A child widget leaves its background unpainted by default; without this the dark column's
  // light text would stand on the window's colour.
  column->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new BrandMark(28));
  QLabel* title = PlainText::label(QStringLiteral("Design components"));
  title->setFont(dsTitle());
  header->addWidget(title);
  header->addStretch(1);
  layout->addLayout(header);

  std::vector<QWidget*> statuses;
  for (PostStatus status : allCases<PostStatus>()) statuses.push_back(new StatusLabel(status));
  statuses.push_back(new StatusLabel(QStringLiteral("Research"), Tone::research));
  layout->addWidget(new PanelSection(
      QStringLiteral("Post status"),
      new Tag(QString::fromStdString(counted(7, "status", "statuses")), Tone::neutral),
      flowOf(10, statuses)));

  std::vector<QWidget*> marks;
  for (Network network : allCases<Network>()) marks.push_back(new NetworkBadge(network, 26));
  for (Network network : {Network::instagram, Network::x, Network::youtube}) {
    marks.push_back(new NetworkMark(network, 26, true));
  }
  layout->addWidget(new PanelSection(
      QStringLiteral("Networks"),
      new NetworkMarkStack(
          {Network::x, Network::instagram, Network::threads, Network::tiktok, Network::facebook},
          20, 3),
      flowOf(6, marks)));

  // The scores cover a value below one, exactly one, a whole number, two and three decimals, and
  // no score.
  layout->addWidget(new PanelSection(
      QStringLiteral("Tags and scores"), nullptr,
      flowOf(6, {new Tag(QStringLiteral("Hook"), Tone::research, "tag"),
                 new Tag(QStringLiteral("Scheduled"), Tone::scheduled, "clock"),
                 new Tag(QStringLiteral("Swipe"), Tone::neutral), new OutlierBadge(0.8),
                 new OutlierBadge(1.0), new OutlierBadge(2.43), new OutlierBadge(3.0),
                 new OutlierBadge(12.345), new OutlierBadge(std::nullopt)})));

  const QString dot = QStringLiteral("  \u00B7  ");
  QLabel* dates =
      PlainText::label(Format::time(now) + dot + Format::dayTime(now) + dot + Format::short_(now));
  QLabel* numbers = PlainText::label(Format::compact(950) + dot + Format::compact(1234) + dot +
                                     Format::compact(15600.0) + dot +
                                     Format::compact(std::nullopt) + dot + Format::outlier(2.43));
  auto* formats = new QWidget;
  auto* formatLines = new QVBoxLayout(formats);
  formatLines->setContentsMargins(0, 0, 0, 0);
  for (QLabel* line : {dates, numbers}) {
    line->setFont(dsMeta());
    formatLines->addWidget(line);
  }
  layout->addWidget(new PanelSection(QStringLiteral("Formats"), nullptr, formats));

  // The stretch of 1 gives spare height to this last item, so the sections above aren't spread
  // apart.
  layout->addWidget(new EmptyState(QStringLiteral("Nothing scheduled"), "tray",
                                   QStringLiteral("Posts you schedule show up here."),
                                   QStringLiteral("New Post"), [] {}),
                    1);
  return column;
}

}  // namespace

std::unique_ptr<QWidget> componentGallery(Timestamp now) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Design components"));
  auto* row = new QHBoxLayout(window.get());
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The layout makes both columns children of the window, so the returned pointer owns the whole
  // tree.
  row->addWidget(galleryColumn(lightPalette(), now));
  row->addWidget(galleryColumn(darkPalette(), now));
  return window;
}

// ---- Walks -----------------------------------------------------------------

QStringList richTextLabels(const QWidget& root, const QStringList& allowed) {
  QStringList found;
  // Looks at all descendants but not at `root` itself. AutoText is judged by content: "<b>x</b>"
  // counts as rich, "a < b" doesn't.
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    const Qt::TextFormat format = label->textFormat();
    const bool rich = format == Qt::RichText || format == Qt::MarkdownText ||
                      (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich && !allowed.contains(label->text())) found << label->text();
  }
  return found;
}

namespace {

// Walks from the item's object up through its QObject parents, prepending, so the outermost class
// comes first, as in "QWidget/QLabel". An item with no object behind it gets an empty path.
QString describe(QAccessibleInterface* item) {
  QString path;
  for (QObject* o = item->object(); o != nullptr; o = o->parent()) {
    path.prepend(QLatin1String(o->metaObject()->className()) +
                 (path.isEmpty() ? QString() : QStringLiteral("/")));
  }
  return QStringLiteral("role %1 at %2").arg(int(item->role())).arg(path);
}

// Goes depth first, and an invisible item ends its branch. A window needs a name; other items need
// one when they have no children and aren't separators. So an icon button without a name is
// reported, but an unnamed box around it isn't. A name of spaces counts as none.
void collectUnnamed(QAccessibleInterface* item, QStringList& out) {
  if (item == nullptr || item->state().invisible) return;
  const int children = item->childCount();
  const bool named = !item->text(QAccessible::Name).trimmed().isEmpty();
  const bool needsName = item->role() == QAccessible::Window ||
                         (children == 0 && item->role() != QAccessible::Separator);
  if (needsName && !named) out << describe(item);
  for (int i = 0; i < children; ++i) collectUnnamed(item->child(i), out);
}

}  // namespace

QStringList unnamedAccessibleItems(QWidget& root) {
  // A hidden root would end the walk at once, and the empty list would read as a pass; this entry
  // makes the test fail instead.
  if (!root.isVisible()) return {QStringLiteral("the window is not shown")};
  QStringList out;
  collectUnnamed(QAccessible::queryAccessibleInterface(&root), out);
  return out;
}

}  // namespace larkwell::testing
