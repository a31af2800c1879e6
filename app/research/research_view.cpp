/*
 * Frames one research section with a header and swaps the body beneath it between the section's
 * own view and the first-run card. The constructor completes the services, bundles them with the
 * model and its signals into a ResearchContext, builds the header and ends in showContent. For
 * sections that can show the card, the model's change signals call showContent again, and it
 * rebuilds the body only when the answer changes. Section views receive the context and the
 * ResearchView itself as their chrome, through which the subtitle and toolbar are reached. Context
 * and signals have to outlive the body, which sets the order in the destructor.
 */
#include "app/research/research_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/research/briefs_view.h"
#include "app/research/hooks_view.h"
#include "app/research/ideas_view.h"
#include "app/research/plan_view.h"
#include "app/research/research_rules.h"
#include "app/research/swipe_file_view.h"
#include "app/research/tracked_accounts_view.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

ResearchView::ResearchView(AppModel& model, ResearchSection section, QWidget* parent)
    : ResearchView(model, section, Services{}, parent) {}

ResearchView::ResearchView(AppModel& model, ResearchSection section, Services services,
                           QWidget* parent)
    : QWidget(parent), section_(section), signals_(std::make_unique<AppModelSignals>(model)) {
  setObjectName(QStringLiteral("research"));
  setAccessibleName(areaTitle(section));
  // services ends with the constructor and holds only a bare pointer, so ownOpener_ keeps the
  // default opener alive as long as the view.
  if (!services.opener) {
    ownOpener_ = std::make_unique<UrlOpener>();
    services.opener = ownOpener_.get();
  }
  if (!services.clipboard) services.clipboard = &Clipboard::system();
  if (!services.clock) services.clock = std::make_shared<SystemClock>();
  // Opener and clipboard are dereferenced here, so their defaults have to be in place before this
  // line.
  context_ = std::unique_ptr<ResearchContext>(
      new ResearchContext{model, *signals_, services.clock, *services.opener, *services.clipboard});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("research.toolbar"));
  setAccessibleRole(bar, QAccessible::ToolBar);
  bar->setAccessibleName(areaTitle(section) + QStringLiteral(" toolbar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titleLabel_ = ResearchUi::label(areaTitle(section), dsSection(), TextLevel::primary, bar);
  titleLabel_->setObjectName(QStringLiteral("research.title"));
  subtitleLabel_ = ResearchUi::label(QString(), dsCaption(), TextLevel::secondary, bar);
  subtitleLabel_->setObjectName(QStringLiteral("research.subtitle"));
  titles->addWidget(titleLabel_);
  titles->addWidget(subtitleLabel_);
  row->addLayout(titles);
  row->addStretch(1);
  // Starts empty: section views add their controls through tools(), and showContent clears it
  // before each new body.
  tools_ = new QHBoxLayout;
  tools_->setSpacing(8);
  row->addLayout(tools_);
  column->addWidget(bar);
  QWidget* line = ResearchUi::hairline(this);
  column->addWidget(line);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(body_, 1);

  // Other sections can't show the card, so their body is made once and needs no signal. The four
  // signals match the four lists isEmptyResearch reads; with one left out, a change to that list
  // alone would not remove the card.
  if (firstRunReplaces(section)) {
    for (auto signal : {&AppModelSignals::briefsChanged, &AppModelSignals::swipesChanged,
                        &AppModelSignals::trackedAccountsChanged, &AppModelSignals::runsChanged}) {
      connect(signals_.get(), signal, this, &ResearchView::showContent);
    }
  }
  // Has to come last: it uses the context, the subtitle label, the tools layout and the body
  // layout.
  showContent();
}

// The body is deleted by hand because members are destroyed before the QWidget base. Left to the
// base, which deletes child widgets, it would go after signals_ and context_.
ResearchView::~ResearchView() {
  // The window's own title comes back with whatever replaces the section.
  if (QWidget* top = window(); top && top != this) top->setWindowTitle(QStringLiteral("Larkwell"));
  // The section's views go before the signals they listen to.
  delete content_;
  content_ = nullptr;
}

QString ResearchView::title() const {
  return areaTitle(section_);
}

void ResearchView::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  subtitleLabel_->setText(subtitle);
  // An empty subtitle hides its label, so the header keeps no blank line under the title.
  subtitleLabel_->setVisible(!subtitle.isEmpty());
}

void ResearchView::showContent() {
  const AppModel& model = context_->model;
  const bool firstRun =
      firstRunReplaces(section_) &&
      isEmptyResearch(model.briefs(), model.swipes(), model.trackedAccounts(), model.runs());
  // Most changes end here, which keeps the current view and its state. The first swipe turns
  // firstRun from true to false and swaps the body; a second one finds false again and returns.
  if (content_ && firstRun_ == firstRun) return;
  firstRun_ = firstRun;
  // The change may have been set off from inside the old body, such as by the card's sheet, so it
  // is detached now and deleted once control is back in the event loop.
  if (content_) {
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  // Toolbar and subtitle are cleared before the new view is made, since its constructor may
  // already fill them; clearing afterwards would wipe that out.
  ResearchUi::clear(tools_);
  setSubtitle(QString());
  content_ = firstRun ? new ResearchFirstRun(*context_, this)
                      : makeSectionView(section_, *context_, *this, this);
  body_->addWidget(content_);
  // A ResearchView that is its own window leaves the window title alone.
  if (QWidget* top = window(); top && top != this) top->setWindowTitle(title());
}

// ---- First run ----

ResearchFirstRun::ResearchFirstRun(ResearchContext& context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("research.firstRun"));
  setAccessibleRole(this, QAccessible::Grouping);
  setAccessibleName(kTitle);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(6);
  // This stretch and the equal one at the end centre the card vertically.
  column->addStretch(1);
  // The icon font has no binoculars; the magnifying glass says "look around".
  column->addWidget(new GlyphIcon("magnifyingglass", 40, Tone::research, this), 0,
                    Qt::AlignHCenter);
  column->addSpacing(4);
  QLabel* title = ResearchUi::label(kTitle, dsTitle(), TextLevel::primary, this);
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto* message = new WrappedText(kMessage, 440, this);
  ResearchUi::setTextLevel(message, TextLevel::secondary);
  column->addWidget(message, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  ask_ = new QPushButton(QStringLiteral("Ask Your Agent to Research Your Niche"), this);
  ask_->setDefault(true);
  // The tooltip shows the very prompt a click copies, as both use the same constant.
  PlainText::setToolTip(*ask_, ResearchPrompts::researchNiche);
  connect(ask_, &QPushButton::clicked, this, [&context] {
    context.copyPrompt(ResearchPrompts::researchNiche, ResearchPrompts::copiedToast);
  });
  column->addWidget(ask_, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  add_ = new QPushButton(QStringLiteral("Add an Account by Hand"), this);
  add_->setFlat(true);
  add_->setCursor(Qt::PointingHandCursor);
  QPalette link = add_->palette();
  link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
  add_->setPalette(link);
  connect(add_, &QPushButton::clicked, this, [this, &context] {
    // The sheet is a child of the card and goes with it at the latest; WA_DeleteOnClose frees it
    // earlier, when the user closes it.
    auto* sheet = new AddTrackedAccountSheet(context, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
  });
  column->addWidget(add_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

QWidget* makeSectionView(ResearchSection section, ResearchContext& context, ResearchChrome& chrome,
                         QWidget* parent) {
  // Without a default case, compilers can warn when a new section has no view here.
  switch (section) {
    case ResearchSection::plan:
      return new PlanView(context, chrome, parent);
    case ResearchSection::briefs:
      return new BriefsView(context, chrome, parent);
    case ResearchSection::swipes:
      return new SwipeFileView(context, chrome, parent);
    case ResearchSection::accounts:
      return new TrackedAccountsView(context, chrome, parent);
    case ResearchSection::hooks:
      return new HooksView(context, chrome, parent);
    case ResearchSection::ideas:
      return new IdeasView(context, chrome, parent);
  }
  // Reached only by a value outside the enumerators; a bare widget keeps the caller's content
  // pointer from being null.
  return new QWidget(parent);
}

}  // namespace larkwell
