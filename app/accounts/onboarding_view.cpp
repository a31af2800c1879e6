/*
 * Shows a three-step checklist drawn from the model and swaps one network's guide in over it. The
 * constructor builds the fixed frame, detects the agents and subscribes to the model. From then on
 * refresh() replaces the whole scroll body when agents, accounts or posts change, or when a click
 * opens a card or picks an agent. Cards do not survive a refresh, so what must last lives in the
 * dialog's fields (opened_, agent_, guide_), and handlers change a field or the model before the
 * redraw. finish() ends the dialog, while reject() only steps back from a guide.
 */
#include "app/accounts/onboarding_view.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/network_onboarding_view.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"
#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// Indexed by step number minus one, so the order must match the done array and the choice of step
// builder in refresh().
const char* const kTitles[] = {"Connect your agent", "Connect an account",
                               "Create your first draft"};

QWidget* divider(QWidget* parent) {
  return hairline(parent);
}

// A 6-point dot in an account status's colour.
class StatusDot final : public QWidget {
 public:
  StatusDot(Hue hue, QWidget* parent) : QWidget(parent), hue_(hue) {
    setFixedSize(6, 6);
    // Colour alone would say nothing to a screen reader; accountStep() puts the status in words in
    // the row's accessible name instead.
    hideFromAccessibility(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The hue is resolved against the palette at each paint, so a palette change needs no new dot.
    painter.setBrush(hueColor(hue_, palette()));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  Hue hue_;
};

}  // namespace

// ---- StepHeader ----

StepHeader::StepHeader(int number, const QString& title, bool done, bool partial, bool expanded,
                       QWidget* parent)
    : QAbstractButton(parent),
      number_(number),
      title_(title),
      done_(done),
      partial_(partial),
      expanded_(expanded) {
  // OnboardingView::header() looks the widget up by this name, so both formats must stay the same.
  setObjectName(QStringLiteral("onboarding-step-%1").arg(number));
  telvar::replayDraws(*this, true, false);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The title is painted by hand and never set as the button's text, so assistive technology has
  // only this name to read. refresh() copies it to the card around the header.
  setAccessibleName(qs(Onboarding::cardLabel(number, title.toStdString(), done)));
  // The description says what a click will do, not the present state: an open card reads
  // "Collapse".
  setAccessibleDescription(expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

// The width is only a starting value, since the Expanding policy lets the layout stretch it. The
// height is fixed at 28, which leaves one point above and below the 26-point circle.
QSize StepHeader::sizeHint() const {
  return QSize(400, 28);
}

void StepHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QRectF circle(0, (height() - 26) / 2.0, 26, 26);
  painter.setPen(Qt::NoPen);
  if (done_) {
    painter.setBrush(pal.color(QPalette::Highlight));
    painter.drawEllipse(circle);
    paintGlyph(painter, "checkmark", circle.center(), 14, Qt::white);
  } else {
    // A faint tint of the text colour, so the circle stays visible on both light and dark
    // palettes.
    QColor fill = pal.color(QPalette::WindowText);
    fill.setAlphaF(0.08f);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    QFont numberFont = dsMeta();
    numberFont.setWeight(QFont::DemiBold);
    painter.setFont(numberFont);
    painter.setPen(DS::Palette::neutral(pal));
    painter.drawText(circle, Qt::AlignCenter, QString::number(number_));
  }
  // The circle ends at 26, so the title starts at 38. The content of an open card is indented by
  // the same 38 in refresh(), so the two line up; change them together.
  double x = circle.right() + 12;
  painter.setFont(dsSection());
  painter.setPen(pal.color(QPalette::WindowText));
  // The rectangle is sized from the title and not from the space left, so a long title is not
  // shortened and would run under the state text. The two extra points are slack, because drawText
  // clips to its rectangle.
  const double titleWidth = QFontMetricsF(dsSection()).horizontalAdvance(title_);
  painter.drawText(QRectF(x, 0, titleWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   title_);
  // Trailing: the chevron, then the state text before it.
  const QPointF chevron(width() - 8, height() / 2.0);
  // With the origin moved to the chevron's centre, the rotation turns the glyph in place, from
  // pointing right to pointing down. The restore is needed so the state text is not drawn shifted
  // and turned as well.
  painter.save();
  painter.translate(chevron);
  if (expanded_) painter.rotate(90);
  paintGlyph(painter, "chevron.right", QPointF(0, 0), 12, DS::Text::tertiary(pal));
  painter.restore();
  QString state;
  QFont stateFont = dsCaption();
  QColor stateColor = DS::Palette::neutral(pal);
  // Done is tested first because refresh() sets partial for step 2 as soon as an account exists,
  // even when the step is finished.
  if (done_) {
    state = QStringLiteral("Done");
    stateFont = dsCaptionStrong();
    stateColor = DS::Palette::published.resolve(pal);
  } else if (partial_) {
    state = QStringLiteral("Added, not signed in yet");
  }
  if (!state.isEmpty()) {
    painter.setFont(stateFont);
    painter.setPen(stateColor);
    // The text ends 24 points from the right edge. The 12-point chevron centred 8 points in
    // reaches to 14, so 10 points stay free between them.
    painter.drawText(QRectF(0, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignRight,
                     state);
  }
}

// ---- OnboardingView ----

OnboardingView::OnboardingView(AppModel& model, UserDefaults& defaults, Clipboard& clipboard,
                               StepRecorder steps, QWidget* parent)
    : QDialog(parent),
      model_(model),
      defaults_(defaults),
      clipboard_(clipboard),
      steps_(steps ? std::move(steps) : analyticsSteps(model)) {
  setObjectName(QStringLiteral("sheet.onboarding"));
  setWindowTitle(QStringLiteral("Getting Started"));
  setFixedSize(660, 740);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // Must come before the first refresh(), because it creates scroll_ and footerButton_, which have
  // no initial value.
  checklist_ = buildChecklist();
  stack_->addWidget(checklist_);

  // Once per presentation: detect the agents, pick the first one found, and
  // record that the checklist was shown.
  model_.setAgentStatus(model_.agentSetup().detect());
  // Reads the status stored just above. Later detections leave agent_ alone, so Check Again does
  // not undo the user's pick.
  agent_ = Onboarding::preselected(model_.agentStatus());
  // Without a runtime the step is not recorded.
  if (model_.runtime()) steps_("welcome", "shown");

  // Subscribed after the detection above, so storing that status does not call refresh() early.
  // Other properties are filtered out because each refresh discards and rebuilds the cards.
  observer_ = model_.observe([this](ModelProperty property) {
    if (property == ModelProperty::agentStatus || property == ModelProperty::accounts ||
        property == ModelProperty::posts)
      refresh();
  });
  refresh();
}

OnboardingView::~OnboardingView() {
  // Ends the subscription before any member is destroyed. Members declared after observer_, such
  // as opened_, go before it does, and a late callback would reach a half-destroyed dialog.
  observer_.reset();
}

// The pointer is good only until the next refresh(), which replaces all three headers. A number
// outside 1 to 3 gives null.
StepHeader* OnboardingView::header(int number) const {
  return checklist_->findChild<StepHeader*>(QStringLiteral("onboarding-step-%1").arg(number));
}

// The base method is not called, so the dialog stays open. QDialog also sends a window close
// request here, which therefore acts just like Escape.
void OnboardingView::reject() {
  if (guide_) closeGuide();
}

// Builds only the parts that stay for the dialog's life. The scroll area is left empty and the
// footer button untitled until refresh() fills them in.
QWidget* OnboardingView::buildChecklist() {
  auto* page = new QWidget(this);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QWidget(page);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 24, 24, 24);
  headerRow->setSpacing(16);
  headerRow->addWidget(new BrandMark(44, header), 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  QLabel* title = PlainText::label(QStringLiteral("Get set up in three steps"), header);
  title->setFont(dsTitle());
  titles->addWidget(title);
  titles->addWidget(
      textLabel("Your agent drafts. You approve. Larkwell posts from your own accounts.", font(),
                true, header));
  headerRow->addLayout(titles, 1);
  col->addWidget(header);
  col->addWidget(divider(page));

  scroll_ = new QScrollArea(page);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addWidget(scroll_, 1);
  col->addWidget(divider(page));

  auto* footer = new QWidget(page);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(16, 16, 16, 16);
  footerRow->addWidget(
      textLabel("Open this again from Help > Getting Started.", dsCaption(), true, footer), 1);
  footerButton_ = new QPushButton(footer);
  footerButton_->setObjectName(QStringLiteral("onboarding-finish"));
  // Enter presses this button. The push buttons inside the steps turn autoDefault off, since in a
  // dialog a focused auto-default button would take Enter over.
  footerButton_->setDefault(true);
  connect(footerButton_, &QPushButton::clicked, this, &OnboardingView::finish);
  footerRow->addWidget(footerButton_);
  col->addWidget(footer);
  return page;
}

// Rebuilds every card instead of updating them, so no pointer into a card may be kept across a
// call.
void OnboardingView::refresh() {
  const bool agentDone = Onboarding::agentDone(model_.agentStatus());
  const bool accountDone = Onboarding::accountDone(model_.accounts());
  footerButton_->setText(PlainText::title(
      qs(Onboarding::footerTitle(agentDone, !model_.accounts().empty(), !model_.posts().empty()))));
  // A single number is compared with each step below, so at most one card is open at a time.
  const int open = Onboarding::openStep(opened_, agentDone, accountDone);

  auto* body = new QWidget();
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 0, 24, 0);
  col->setSpacing(0);
  // The first two marks come from Onboarding's rules, while the third needs only that some post
  // exists, whatever its status.
  const bool done[] = {agentDone, accountDone, !model_.posts().empty()};
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) col->addWidget(divider(body));
    auto* card = new QWidget(body);
    card->setObjectName(QStringLiteral("onboarding-card-%1").arg(n));
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 16, 0, 16);
    cardCol->setSpacing(12);
    const bool partial = n == 2 && !model_.accounts().empty();
    auto* head =
        new StepHeader(n, QString::fromUtf8(kTitles[n - 1]), done[n - 1], partial, open == n, card);
    connect(head, &QAbstractButton::clicked, this, [this, n] { toggle(n); });
    cardCol->addWidget(head);
    if (open == n) {
      // Only the open card gets content; the closed steps have no widgets beyond their header.
      QWidget* content = n == 1 ? agentStep(card) : n == 2 ? accountStep(card) : draftStep(card);
      auto* indent = new QHBoxLayout();
      indent->setContentsMargins(38, 0, 0, 0);
      indent->addWidget(content);
      cardCol->addLayout(indent);
    }
    setAccessibleRole(card, QAccessible::Grouping);
    card->setAccessibleName(head->accessibleName());
    col->addWidget(card);
  }
  col->addStretch(1);
  // The old body may be running the click that changed it: it goes later.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  // setWidget() would delete a body still in place at once, which is why the old one is taken out
  // first. The scroll area now owns the new body.
  scroll_->setWidget(body);
}

QWidget* OnboardingView::agentStep(QWidget* parent) {
  auto* step = new QWidget(parent);
  auto* col = new QVBoxLayout(step);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(
      textLabel("Add Larkwell to the agent you use. It then researches and drafts "
                "posts that wait here for you.",
                dsMeta(), true, step));
  // The agent picker: one segment per agent.
  auto* segments = new QWidget(step);
  segments->setObjectName(QStringLiteral("onboarding-agent"));
  segments->setAccessibleName(QStringLiteral("Agent"));
  setAccessibleRole(segments, QAccessible::PageTabList);
  auto* row = new QHBoxLayout(segments);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* group = new QButtonGroup(segments);
  for (AgentKind kind : allCases<AgentKind>()) {
    auto* b = new QPushButton(PlainText::title(qs(AgentSetup::displayName(kind))), segments);
    b->setCheckable(true);
    b->setAutoDefault(false);
    // Set before toggled is connected, so building the row does not run the handler.
    b->setChecked(kind == agent_);
    group->addButton(b);
    // The state change, not the click: assistive technology toggles without one.
    connect(b, &QPushButton::toggled, this, [this, kind](bool on) {
      // Switching from one segment to another emits toggled twice: false from the old one and true
      // from the new one. Only the second gets past this test, so one switch makes one rebuild.
      if (!on || agent_ == kind) return;
      agent_ = kind;
      refresh();
    });
    row->addWidget(b);
  }
  row->addStretch(1);
  col->addWidget(segments);

  // A warning takes the place of both the caption and the copyable text, so in that case there is
  // nothing to copy.
  const auto what = Onboarding::instructions(model_.agentSetup(), agent_);
  if (what.kind == Onboarding::AgentInstructions::Kind::warning) {
    auto* warning =
        new BulletLabel(what.text, "exclamationmark.triangle.fill", Hue::approval, dsMeta(), step);
    warning->setObjectName(QStringLiteral("onboarding-move-app"));
    setForeground(warning, Hue::approval);
    col->addWidget(warning);
  } else {
    col->addWidget(textLabel(what.caption, dsCaption(), true, step));
    col->addWidget(new CopyableCode(model_, clipboard_, qs(what.text), step));
  }

  auto* status = new QHBoxLayout();
  bool configured = false;
  // Only the picked agent's entry counts; another agent being configured, or no entry at all,
  // still shows the hint about Settings.
  for (const AgentIntegration& a : model_.agentStatus())
    if (a.agent == agent_ && a.mcpConfigured) configured = true;
  if (configured) {
    status->addWidget(new BulletLabel(AgentSetup::displayName(agent_) + " is connected",
                                      "checkmark.circle.fill", Hue::published, font(), step),
                      1);
  } else {
    status->addWidget(
        textLabel("Or let the app set it up in Settings > Agents.", dsCaption(), true, step), 1);
  }
  auto* again = new QPushButton(QStringLiteral("Check Again"), step);
  again->setFlat(true);
  again->setAutoDefault(false);
  // There is no direct call to refresh() here: storing the status notifies the observer, which
  // redraws the step.
  connect(again, &QPushButton::clicked, this,
          [this] { model_.setAgentStatus(model_.agentSetup().detect()); });
  status->addWidget(again);
  col->addLayout(status);
  return step;
}

QWidget* OnboardingView::accountStep(QWidget* parent) {
  auto* step = new QWidget(parent);
  auto* col = new QVBoxLayout(step);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  col->addWidget(
      textLabel("Sign in once per network. Your password never reaches the app or your agent.",
                dsMeta(), true, step));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  int i = 0;
  for (Network network : NetworkStyle::userVisible()) {
    auto* tile = new QPushButton(step);
    tile->setObjectName(qs("onboarding-network-" + wireString(network)));
    tile->setAutoDefault(false);
    // The tile has no text of its own, only child widgets, so its name must be given here.
    tile->setAccessibleName(qs(NetworkCatalog::displayName(network)));
    tile->setMinimumHeight(34);
    auto* content = new QHBoxLayout(tile);
    content->setContentsMargins(10, 4, 10, 4);
    content->setSpacing(8);
    auto* badge = new NetworkBadge(network, 18, tile);
    // The badge and the label lie on top of the button; letting the mouse through them keeps the
    // whole tile clickable.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(badge);
    QLabel* name = PlainText::label(qs(NetworkCatalog::displayName(network)), tile);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(name);
    content->addStretch(1);
    connect(tile, &QPushButton::clicked, this, [this, network] { showGuide(network); });
    // Fills rows of three from the left: the fifth network has i = 4 and lands in row 1, column 1.
    grid->addWidget(tile, i / 3, i % 3);
    ++i;
  }
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  col->addLayout(grid);
  if (!model_.accounts().empty()) {
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    int shown = 0;
    for (const Account& account : model_.accounts()) {
      // The counter is compared before it grows, so values 0 to 3 pass and the fifth account ends
      // the loop.
      if (shown++ == 4) break;
      auto* item = new QWidget(step);
      item->setObjectName(QStringLiteral("onboarding-account"));
      auto* line = new QHBoxLayout(item);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(4);
      line->addWidget(new NetworkBadge(account.network, 14, item));
      line->addWidget(textLabel("@" + account.handle, dsCaption(), true, item));
      line->addWidget(new StatusDot(Onboarding::accountDot(account.status), item));
      setAccessibleRole(item, QAccessible::StaticText);
      item->setAccessibleName(
          qs("@" + account.handle + ", " + Guide::statusTag(account.status).text));
      row->addWidget(item);
    }
    row->addStretch(1);
    col->addLayout(row);
  }
  return step;
}

QWidget* OnboardingView::draftStep(QWidget* parent) {
  auto* step = new QWidget(parent);
  auto* col = new QVBoxLayout(step);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(
      textLabel("Write one yourself, or paste this into your agent. Nothing goes out "
                "until you approve it.",
                dsMeta(), true, step));
  col->addWidget(
      new CopyableCode(model_, clipboard_, QString::fromUtf8(Onboarding::kPrompt), step));
  auto* row = new QHBoxLayout();
  auto* write = new QPushButton(QStringLiteral("Write a Post"), step);
  write->setObjectName(QStringLiteral("onboarding-write-post"));
  write->setAutoDefault(false);
  // finish() closes the dialog, so the model reference is taken first and no member is touched
  // afterwards. The checklist is thus finished before the new post begins.
  connect(write, &QPushButton::clicked, this, [this] {
    AppModel& model = model_;
    finish();
    model.newPost(std::nullopt);
  });
  row->addWidget(write);
  row->addStretch(1);
  col->addLayout(row);
  return step;
}

// opened_ stays empty until the first header click, and until then openStep() has only the done
// flags to go by. That is why the toggle needs those flags too.
void OnboardingView::toggle(int number) {
  opened_ = Onboarding::toggled(opened_, number, Onboarding::agentDone(model_.agentStatus()),
                                Onboarding::accountDone(model_.accounts()));
  refresh();
}

// Shared by the footer button and "Write a Post", so both leave the same record. accept() closes
// the dialog without passing through the overridden reject().
void OnboardingView::finish() {
  finishOnboarding(model_, defaults_, steps_);
  accept();
}

// All three ways out of the guide lead to closeGuide(). The new account's id is not needed, since
// the checklist reads accounts from the model.
void OnboardingView::showGuide(Network network) {
  NetworkOnboardingView::Actions actions;
  actions.onBack = [this] { closeGuide(); };
  actions.done = [this](const std::string&) { closeGuide(); };
  actions.cancel = [this] { closeGuide(); };
  guide_ = new NetworkOnboardingView(model_, network, std::move(actions), steps_, this);
  stack_->addWidget(guide_);
  stack_->setCurrentWidget(guide_);
}

void OnboardingView::closeGuide() {
  // Makes a second call harmless once the guide is gone.
  if (!guide_) return;
  stack_->setCurrentWidget(checklist_);
  stack_->removeWidget(guide_);
  // Leaving the layout does not change the guide's parent, so it is still a child of the dialog
  // and has to be hidden until it is deleted.
  guide_->hide();
  // Deleted later because the call usually comes from the guide's own callbacks, whose code is
  // still running. Clearing guide_ right away makes the next Escape do nothing.
  guide_->deleteLater();
  guide_ = nullptr;
  refresh();
}

}  // namespace larkwell
