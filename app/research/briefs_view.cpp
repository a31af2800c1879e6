#include "app/research/briefs_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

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
using ResearchUi::Shade;

namespace {

constexpr int kBriefIdRole = Qt::UserRole + 1;

QFrame* rule(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::hairline(palette));
  line->setPalette(palette);
  hideFromAccessibility(line);
  return line;
}

QPixmap unreadDot(const QColor& color) {
  QPixmap dot(14, 14);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(3.5, 3.5, 7, 7));
  return dot;
}

}  // namespace

// ---- Funnel ----

FunnelRow::FunnelRow(const BriefFunnel& funnel, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("brief.funnel"));
  setAccessibleRole(this, QAccessible::Grouping);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(rule(this));
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  const std::pair<int64_t, QString> steps[] = {
      {funnel.postsChecked, QStringLiteral("posts checked")},
      {funnel.outliers, QStringLiteral("outliers")},
      {funnel.hooks, QStringLiteral("hooks")},
      {funnel.ideas, QStringLiteral("ideas")}};
  QStringList spoken;
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (i > 0) row->addWidget(new GlyphIcon("chevron.right", 11, Tone::neutral, this));
    auto* step = new QVBoxLayout;
    step->setSpacing(0);
    step->addWidget(label(QString::number(steps[i].first), dsLead(), Shade::primary, this));
    step->addWidget(label(steps[i].second, dsCaption(), Shade::secondary, this));
    row->addLayout(step);
    spoken << QString::number(steps[i].first) + QLatin1Char(' ') + steps[i].second;
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addWidget(rule(this));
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
      label(QString::number(number) + QLatin1Char('.'), dsSection(), Shade::secondary, this), 0,
      Qt::AlignTop);
  QLabel* text = label(q(finding.text), dsSection(), Shade::primary, this);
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
  int cell = 0;
  for (const std::string& id : finding.evidenceSwipeIds) {
    const auto swipe = context.model.swipe(id);
    if (!swipe) continue;  // removed since: its cell stays empty
    auto* card = new SwipeCardButton(*swipe, context.now(), this);
    connect(card, &QAbstractButton::clicked, this, [&context, id] {
      context.model.setSelectedSwipeId(id);
      context.model.setSidebarSelection(SidebarItem::research(ResearchSection::swipes));
    });
    grid->addWidget(card, cell / kColumns, cell % kColumns);
    ++cell;
  }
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
  page->setMaximumWidth(760);
  column_ = new QVBoxLayout(page);
  column_->setContentsMargins(32, 32, 32, 32);
  column_->setSpacing(24);
  centre->addStretch(0);
  centre->addWidget(page, 1);
  centre->addStretch(0);
  setWidget(outer);
  update(brief);
}

void BriefDocument::update(const Brief& brief) {
  ResearchUi::clear(column_);
  QWidget* page = column_->parentWidget();
  auto* head = new QVBoxLayout;
  head->setSpacing(6);
  QFont titleFont = dsTitle();
  QLabel* title = label(q(brief.title), titleFont, Shade::primary, page);
  title->setWordWrap(true);
  head->addWidget(title);
  QFont lead = dsLead();
  lead.setWeight(QFont::Normal);
  QLabel* question = label(q(brief.question), lead, Shade::secondary, page);
  question->setWordWrap(true);
  head->addWidget(question);
  head->addWidget(label(QStringLiteral("Written by your agent ") +
                            ActivityRows::relativeTime(brief.createdAt, context_.now()),
                        dsCaption(), Shade::secondary, page));
  column_->addLayout(head);
  if (brief.funnel) column_->addWidget(new FunnelRow(*brief.funnel, page));
  QLabel* summary = label(q(brief.summary), QFont(), Shade::primary, page);
  summary->setObjectName(QStringLiteral("brief.summary"));
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column_->addWidget(summary);
  if (!brief.findings.empty()) {
    auto* findings = new QVBoxLayout;
    findings->setSpacing(16);
    findings->addWidget(label(QStringLiteral("Findings"), dsTitle(), Shade::primary, page));
    int number = 1;
    for (const Finding& finding : brief.findings)
      findings->addWidget(new FindingView(context_, number++, finding, page));
    column_->addLayout(findings);
  }
  const std::vector<Idea> ideas = briefIdeas(brief, context_.model.ideas());
  if (!ideas.empty()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(12);
    block->addWidget(label(QStringLiteral("Suggested ideas"), dsTitle(), Shade::primary, page));
    for (const Idea& idea : ideas) block->addWidget(new IdeaCard(context_, idea, false, page));
    column_->addLayout(block);
  }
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
  list_->setWordWrap(true);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setIconSize(QSize(14, 14));
  list_->setSpacing(3);
  row->addWidget(list_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Plain);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::WindowText, DS::Palette::hairline(dividerPalette));
  divider->setPalette(dividerPalette);
  hideFromAccessibility(divider);
  row->addWidget(divider);
  auto* detailHost = new QWidget(this);
  detail_ = new QVBoxLayout(detailHost);
  detail_->setContentsMargins(0, 0, 0, 0);
  row->addWidget(detailHost, 1);

  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (syncing_ || !item) return;
    context_.model.setSelectedBriefId(item->data(kBriefIdRole).toString().toStdString());
  });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = list_->itemAt(at);
    if (!item) return;
    auto shown = menu(item->data(kBriefIdRole).toString().toStdString());
    shown->exec(list_->viewport()->mapToGlobal(at));
  });
  AppModelSignals& s = context.signals;
  for (auto signal : {&AppModelSignals::briefsChanged, &AppModelSignals::ideasChanged,
                      &AppModelSignals::swipesChanged}) {
    connect(&s, signal, this, [this] {
      refreshList();
      refreshDetail();
    });
  }
  // The list's own click lands here too: only its highlight follows.
  connect(&s, &AppModelSignals::selectedBriefIdChanged, this, [this] {
    selectCurrent();
    refreshDetail();
  });
  refreshList();
  refreshDetail();
}

std::unique_ptr<QMenu> BriefsView::menu(const std::string& briefId) {
  auto out = std::make_unique<QMenu>();
  AppModel& model = context_.model;
  out->addAction(QStringLiteral("Delete Brief"),
                 [&model, briefId] { ResearchActions::deleteBrief(model, briefId); });
  return out;
}

void BriefsView::refreshList() {
  syncing_ = true;
  const AppModel& model = context_.model;
  list_->clear();
  const QColor accent = palette().color(QPalette::Highlight);
  for (const Brief& brief : model.briefs()) {
    auto* item = new QListWidgetItem(list_);
    item->setData(kBriefIdRole, q(brief.id));
    const QString counts = briefCountsLine(brief, model.ideas());
    item->setText(q(brief.title) + QLatin1Char('\n') + q(brief.question) + QLatin1Char('\n') +
                  counts);
    QFont font = item->font();
    font.setWeight(brief.read ? QFont::Normal : QFont::DemiBold);
    item->setFont(font);
    if (!brief.read) item->setIcon(QIcon(unreadDot(accent)));
    item->setData(Qt::AccessibleTextRole, (brief.read ? QString() : QStringLiteral("Unread: ")) +
                                              q(brief.title) + QStringLiteral(", ") + counts);
  }
  syncing_ = false;
  selectCurrent();
}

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

void BriefsView::refreshDetail() {
  const AppModel& model = context_.model;
  const Brief* brief = shownBrief(model.briefs(), model.selectedBriefId());
  if (!brief) {
    if (document_) {
      detail_->removeWidget(document_);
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
  if (document_ && document_->briefId() == brief->id) {
    document_->update(*brief);
    return;
  }
  if (document_) {
    detail_->removeWidget(document_);
    document_->hide();
    document_->deleteLater();
  }
  document_ = new BriefDocument(context_, *brief, this);
  detail_->addWidget(document_);
  // Marked read once the document is up, outside the reload that built it.
  const Brief shown = *brief;
  QTimer::singleShot(0, document_,
                     [this, shown] { ResearchActions::markRead(context_.model, shown); });
}

}  // namespace larkwell
