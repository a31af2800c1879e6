/*
 * Shows research briefs as a list beside the document of one brief, both drawn from the app model.
 * A change of briefs, ideas or swipes rebuilds the list and refreshes the document. A click only
 * writes the chosen id to the model, whose signal then moves the highlight and the document.
 * syncing_ keeps the list's own rebuilding from being taken for a click. The document widget stays
 * while its brief stays, and a placeholder takes its place when there is no brief to show.
 */
#include "app/research/briefs_view.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "app/research/ideas_view.h"
#include "app/research/research_actions.h"
#include "app/research/research_rules.h"
#include "app/research/swipe_card.h"
#include "app/shell/activity_rows.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/tokens.h"

namespace larkwell {

using ResearchUi::label;
using ResearchUi::q;

namespace {

// refreshList() fills these roles and the row delegate reads them back; the title travels in the
// ordinary display role.
constexpr int kBriefIdRole = Qt::UserRole + 1;

constexpr int kUnreadRole = Qt::UserRole + 2;
constexpr int kQuestionRole = Qt::UserRole + 3;
constexpr int kCountsRole = Qt::UserRole + 4;

// A brief's row: the unread dot and title (semibold while unread), the
// question and the counts line, each in its own size and shade.
class BriefRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // paint() and sizeHint() both use these paddings, and the row height fits the text only while
  // they agree.
  static constexpr int kPadX = 12;
  static constexpr int kPadY = 6;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // With text and icon emptied, the style draws just the row's background and selection; the
    // lines are painted by hand below.
    panel.text.clear();
    panel.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // On a selected row the greys give way to the highlight's own text colour, and only the counts
    // line is faded, to 70 percent.
    QColor secondary = selected ? primary : DS::Text::secondary(palette);
    QColor tertiary = selected ? primary : DS::Text::tertiary(palette);
    if (selected) tertiary.setAlphaF(0.7f);
    // The view paints its rows with the same painter, so pen, brush, font and hints must be put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Lines lines = layout(option.rect.width(), index);
    double x = option.rect.left() + kPadX;
    double y = option.rect.top() + kPadY;
    if (index.data(kUnreadRole).toBool()) {
      const QFontMetricsF title(lines.titleFont);
      painter->setPen(Qt::NoPen);
      painter->setBrush(selected ? primary : palette.color(QPalette::Highlight));
      // The dot is 7 high and sits near the middle of the title's first line: with an ascent of 13
      // it runs from 4 to 11 below the top of the text.
      painter->drawEllipse(QRectF(x, y + title.ascent() / 2 - 2.5, 7, 7));
      // The dot's 7 plus a gap of 6. layout() takes the same 13 off the title's width, so the two
      // numbers must change together.
      x += 13;
    }
    // Moves the shared `y` down as it draws, so the three calls below must run from top to bottom.
    // drawText() wants the baseline, hence the added ascent.
    const auto draw = [&](const QStringList& text, const QFont& font, const QColor& color,
                          double left) {
      const QFontMetricsF metrics(font);
      painter->setFont(font);
      painter->setPen(color);
      for (const QString& line : text) {
        painter->drawText(QPointF(left, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
      }
      y += 3;
    };
    draw(lines.title, lines.titleFont, primary, x);
    draw(lines.question, dsCaption(), secondary, option.rect.left() + kPadX);
    draw(lines.counts, textStyle(TextStyle::caption2), tertiary, option.rect.left() + kPadX);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Without a widget to ask, falls back to the width the list is fixed at.
    const int width = option.widget ? option.widget->width() : 280;
    const Lines lines = layout(width, index);
    // The closing 6 stands for the two gaps of 3 between the three blocks. With one title line of
    // 16, two question lines of 13 and a counts line of 12 the row is 12 + 16 + 26 + 12 + 6 = 72
    // high.
    const double height = 2 * kPadY +
                          lines.title.size() * QFontMetricsF(lines.titleFont).lineSpacing() +
                          lines.question.size() * QFontMetricsF(dsCaption()).lineSpacing() +
                          QFontMetricsF(textStyle(TextStyle::caption2)).lineSpacing() + 6;
    return {width, int(std::ceil(height))};
  }

 private:
  struct Lines {
    // Kept with the lines because its weight depends on the unread state, and drawing must use the
    // font the lines were measured with.
    QFont titleFont;
    QStringList title;
    QStringList question;
    QStringList counts;
  };

  // Up to `max` lines of `text` at `width`, the last cut with an ellipsis.
  static QStringList wrap(const QString& text, const QFont& font, double width, int max) {
    const QFontMetricsF metrics(font);
    QStringList out;
    // Line breaks and runs of spaces become single spaces, so a break in the text never forces a
    // new line in the row.
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < max) {
      // The last allowed line takes all the remaining text. elidedText() leaves it whole if it
      // fits and cuts it otherwise.
      if (out.size() == max - 1 || metrics.horizontalAdvance(rest) <= width) {
        out << metrics.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      // Shrinks the line one character at a time until it fits. It stops at 1, so each round uses
      // up some text and the loop ends even at a tiny width.
      int cut = rest.size();
      while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width) --cut;
      // Goes back to the last space, so words stay whole: "weekly posting habits" with room for 9
      // characters breaks after "weekly". The search includes position `cut`, so a word that ends
      // exactly there is kept. A first word too long for the line has no space before the cut and
      // is split.
      const int space = rest.lastIndexOf(QLatin1Char(' '), cut);
      if (space > 0) cut = space;
      out << rest.left(cut);
      rest = rest.mid(cut).trimmed();
    }
    return out;
  }

  Lines layout(int rowWidth, const QModelIndex& index) const {
    Lines lines;
    const bool unread = index.data(kUnreadRole).toBool();
    lines.titleFont = QApplication::font();
    lines.titleFont.setWeight(unread ? QFont::DemiBold : QFont::Normal);
    const double width = rowWidth - 2 * kPadX;
    lines.title =
        wrap(index.data(Qt::DisplayRole).toString(), lines.titleFont, width - (unread ? 13 : 0), 2);
    lines.question = wrap(index.data(kQuestionRole).toString(), dsCaption(), width, 2);
    lines.counts = {index.data(kCountsRole).toString()};
    return lines;
  }
};

}  // namespace

// ---- Funnel ----

FunnelRow::FunnelRow(const BriefFunnel& funnel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("brief.funnel"));
  setAccessibleRole(this, QAccessible::Grouping);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ResearchUi::hairline(this));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  const std::pair<int64_t, QString> steps[] = {
      {funnel.postsChecked, QStringLiteral("posts checked")},
      {funnel.outliers, QStringLiteral("outliers")},
      {funnel.hooks, QStringLiteral("hooks")},
      {funnel.ideas, QStringLiteral("ideas")}};
  // Collects one phrase for screen readers, such as "120 posts checked, 9 outliers, 4 hooks, 2
  // ideas", so the row makes sense without its layout.
  QStringList spoken;
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The arrow goes before each step but the first, so it only ever stands between two steps.
    if (i > 0) row->addWidget(new GlyphIcon("chevron.right", 11, Tone::neutral, this));
    auto* step = new QVBoxLayout;
    step->setSpacing(0);
    step->addWidget(label(QString::number(steps[i].first), dsLead(), TextLevel::primary, this));
    step->addWidget(label(steps[i].second, dsCaption(), TextLevel::secondary, this));
    row->addLayout(step);
    spoken << QString::number(steps[i].first) + QLatin1Char(' ') + steps[i].second;
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(ResearchUi::hairline(this));
  setAccessibleName(spoken.join(QStringLiteral(", ")));
}

// ---- Finding ----

FindingView::FindingView(ResearchContext& context, int number, const Finding& finding,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("brief.finding"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(
      label(QString::number(number) + QLatin1Char('.'), dsSection(), TextLevel::secondary, this), 0,
      Qt::AlignTop);
  QLabel* text = label(q(finding.text), dsSection(), TextLevel::primary, this);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(text, 1);
  column->addLayout(head);
  const bool interpretation = finding.kind == FindingKind::interpretation;
  // The icon font has no brain; sparkles mark the agent's own reading.
  auto* tag = new Tag(
      interpretation ? QStringLiteral("Agent's interpretation") : QStringLiteral("From data"),
      interpretation ? ComponentColor(DS::Palette::research)
                     : ComponentColor(DS::Palette::published),
      interpretation ? "sparkles" : "chart.bar", this);
  column->addWidget(tag, 0, Qt::AlignLeft);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  constexpr int kColumns = 3;
  // Counts the cards placed, not the ids read: of three ids with the second unknown, the cards
  // land in columns 0 and 1.
  int cell = 0;
  for (const std::string& id : finding.evidenceSwipeIds) {
    const auto swipe = context.model.swipe(id);
    if (!swipe) continue;  // removed since: its cell stays empty
    auto* card = new SwipeCardButton(*swipe, context.now(), this);
    // The id is copied into the handler, but the context is held by reference and must outlive the
    // card.
    connect(card, &QAbstractButton::clicked, this, [&context, id] {
      // The swipe is selected before the section changes, so the choice is already in the model
      // when the swipes section is asked for.
      context.model.setSelectedSwipeId(id);
      context.model.setSidebarSelection(SidebarItem::research(ResearchSection::swipes));
    });
    // Fills row by row: the fifth card, cell 4, goes to row 1, column 1.
    grid->addWidget(card, cell / kColumns, cell % kColumns);
    ++cell;
  }
  // Empty columns get their share as well, so a lone card keeps to a third of the width.
  for (int c = 0; c < kColumns; ++c) grid->setColumnStretch(c, 1);
  column->addLayout(grid);
}

// ---- Document ----

BriefDocument::BriefDocument(ResearchContext& context, const Brief& brief, QWidget* parent)
    : QScrollArea(parent), context_(context), briefId_(brief.id) {
  setObjectName(QStringLiteral("brief.document"));
  setAccessibleName(q(brief.title));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* outer = new QWidget(this);
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* page = new QWidget(outer);
  // The page grows with the view up to this width. Past it the stretches on both sides share the
  // rest: a view 1000 wide leaves 120 on each side.
  page->setMaximumWidth(760);
  column_ = new QVBoxLayout(page);
  column_->setContentsMargins(32, 32, 32, 32);
  column_->setSpacing(24);
  centre->addStretch(0);
  centre->addWidget(page, 1);
  centre->addStretch(0);
  setWidget(outer);
  // Comes last because update() fills column_ and makes its widgets children of the page.
  update(brief);
}

// Rebuilds the page's contents while the scroll area stays. briefId_ is not touched, so `brief`
// must be the one the document was made for, as refreshDetail() checks first.
void BriefDocument::update(const Brief& brief) {
  // The old contents have to go first, or each update would add another copy below them.
  ResearchUi::clear(column_);
  QWidget* page = column_->parentWidget();
  auto* head = new QVBoxLayout;
  head->setSpacing(6);
  QFont titleFont = dsTitle();
  QLabel* title = label(q(brief.title), titleFont, TextLevel::primary, page);
  title->setWordWrap(true);
  head->addWidget(title);
  QFont lead = dsLead();
  lead.setWeight(QFont::Normal);
  QLabel* question = label(q(brief.question), lead, TextLevel::secondary, page);
  question->setWordWrap(true);
  head->addWidget(question);
  head->addWidget(label(QStringLiteral("Written by your agent ") +
                            ActivityRows::relativeTime(brief.createdAt, context_.now()),
                        dsCaption(), TextLevel::secondary, page));
  column_->addLayout(head);
  if (brief.funnel) column_->addWidget(new FunnelRow(*brief.funnel, page));
  QLabel* summary = label(q(brief.summary), QFont(), TextLevel::primary, page);
  summary->setObjectName(QStringLiteral("brief.summary"));
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column_->addWidget(summary);
  if (!brief.findings.empty()) {
    auto* findings = new QVBoxLayout;
    findings->setSpacing(16);
    findings->addWidget(label(QStringLiteral("Findings"), dsTitle(), TextLevel::primary, page));
    int number = 1;
    for (const Finding& finding : brief.findings)
      findings->addWidget(new FindingView(context_, number++, finding, page));
    column_->addLayout(findings);
  }
  // Ideas are read from the model on each update, which is why a change of ideas has to refresh
  // the document too.
  const std::vector<Idea> ideas = briefIdeas(brief, context_.model.ideas());
  if (!ideas.empty()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(12);
    block->addWidget(label(QStringLiteral("Suggested ideas"), dsTitle(), TextLevel::primary, page));
    for (const Idea& idea : ideas) block->addWidget(new IdeaCard(context_, idea, false, page));
    column_->addLayout(block);
  }
  // Takes up spare height, so a short brief stays at the top instead of being spread out.
  column_->addStretch(1);
}

// ---- Briefs ----

BriefsView::BriefsView(ResearchContext& context, ResearchChrome&, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("briefs"));
  setAccessibleName(QStringLiteral("Briefs"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("briefs.list"));
  list_->setAccessibleName(QStringLiteral("Briefs"));
  list_->setFixedWidth(280);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setItemDelegate(new BriefRowDelegate(list_));
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  row->addWidget(list_);
  row->addWidget(ResearchUi::hairline(this, true));
  auto* detailHost = new QWidget(this);
  detail_ = new QVBoxLayout(detailHost);
  detail_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(detailHost, 1);

  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Rebuilding the list also changes the current item. Without this test such a change would be
    // written to the model as the user's choice.
    if (syncing_ || !item) return;
    context_.model.setSelectedBriefId(item->data(kBriefIdRole).toString().toStdString());
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = list_->itemAt(at);
    if (!item) return;
    // The id is copied out before the menu opens, because exec() runs an event loop in which the
    // list may be rebuilt and the item deleted.
    auto shown = menu(item->data(kBriefIdRole).toString().toStdString());
    shown->exec(list_->viewport()->mapToGlobal(at));
  });
  AppModelSignals& s = context.signals;
  // Swipes belong here because the findings show cards for them.
  for (auto signal : {&AppModelSignals::briefsChanged, &AppModelSignals::ideasChanged,
                      &AppModelSignals::swipesChanged}) {
    connect(&s, signal, this, [this] {
      refreshList();
      refreshDetail();
    });
  }
  // The list's own click lands here too: only its highlight follows.
  connect(&s, &AppModelSignals::selectedBriefIdChanged, this, [this] {
    // Rebuilding the list here could delete its items while it is still handling the click that
    // led to this signal.
    selectCurrent();
    refreshDetail();
  });
  refreshList();
  refreshDetail();
}

// The caller owns the menu and must keep it until exec() returns. The action has its own copy of
// the id but refers to the model.
std::unique_ptr<QMenu> BriefsView::menu(const std::string& briefId) {
  auto out = std::make_unique<QMenu>();
  AppModel& model = context_.model;
  out->addAction(QStringLiteral("Delete Brief"),
                 [&model, briefId] { ResearchActions::deleteBrief(model, briefId); });
  return out;
}

void BriefsView::refreshList() {
  // clear() changes the current item, and the guard keeps that from reaching the model.
  syncing_ = true;
  const AppModel& model = context_.model;
  list_->clear();
  for (const Brief& brief : model.briefs()) {
    // Constructing the item with the list adds it there, and the list owns it from then on.
    auto* item = new QListWidgetItem(list_);
    item->setData(kBriefIdRole, q(brief.id));
    const QString counts = briefCountsLine(brief, model.ideas());
    item->setText(q(brief.title));
    item->setData(kUnreadRole, !brief.read);
    item->setData(kQuestionRole, q(brief.question));
    item->setData(kCountsRole, counts);
    // The unread dot is only painted, so the state is put into words for screen readers.
    item->setData(Qt::AccessibleTextRole, (brief.read ? QString() : QStringLiteral("Unread: ")) +
                                              q(brief.title) + QStringLiteral(", ") + counts);
  }
  syncing_ = false;
  // The rebuild lost the highlight, so it is set again from the model. This has to come after the
  // guard is lowered, since selectCurrent() raises and lowers it itself.
  selectCurrent();
}

// Brings the highlight in line with the model, never the other way round. With no selected id, or
// one that is not in the list, no row stays highlighted.
void BriefsView::selectCurrent() {
  const auto& selected = context_.model.selectedBriefId();
  syncing_ = true;
  QListWidgetItem* current = nullptr;
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (selected && item->data(kBriefIdRole).toString().toStdString() == *selected) current = item;
  }
  if (current) {
    list_->setCurrentItem(current);
  } else {
    list_->setCurrentItem(nullptr);
    list_->clearSelection();
  }
  syncing_ = false;
}

// Leaves either the placeholder or one document in the detail column, removing the other.
void BriefsView::refreshDetail() {
  const AppModel& model = context_.model;
  // Points at the model's own data, so it is used only within this call.
  const Brief* brief = shownBrief(model.briefs(), model.selectedBriefId());
  if (!brief) {
    if (document_) {
      detail_->removeWidget(document_);
      // Deletion waits for the event loop, because this may run in answer to a signal from a
      // widget inside the document.
      document_->deleteLater();
      document_ = nullptr;
    }
    if (!empty_) {
      empty_ = new EmptyState(
          QStringLiteral("No briefs yet"), "doc.text.magnifyingglass",
          QStringLiteral("When your agent finishes a research run, its brief lands here."),
          QStringLiteral("Copy the Research Prompt"),
          [this] {
            context_.copyPrompt(ResearchPrompts::researchNiche, ResearchPrompts::copiedToast);
          },
          this);
      detail_->addWidget(empty_);
    }
    return;
  }
  if (empty_) {
    detail_->removeWidget(empty_);
    empty_->deleteLater();
    empty_ = nullptr;
  }
  // The same brief is refilled in place, so the scroll area survives a reload and the brief is not
  // marked read again.
  if (document_ && document_->briefId() == brief->id) {
    document_->update(*brief);
    return;
  }
  if (document_) {
    detail_->removeWidget(document_);
    // Until it is deleted the old document is still a child of this view, and it would show beside
    // or over the new one.
    document_->hide();
    document_->deleteLater();
  }
  document_ = new BriefDocument(context_, *brief, this);
  detail_->addWidget(document_);
  // Marked read once the document is up, outside the reload that built it.
  const Brief shown = *brief;
  // With the document as the timer's context, the call is dropped if the document is deleted
  // first.
  QTimer::singleShot(0, document_,
                     [this, shown] { ResearchActions::markRead(context_.model, shown); });
}

}  // namespace larkwell
