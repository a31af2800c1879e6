/*
 * Shows the guided steps for connecting an account to one network. flow_ holds the state (step,
 * typed handle, error, added account), and the widgets are drawn from it. A click changes flow_
 * through run or back and then calls refresh; model changes and the answer about the TikTok app
 * end in refresh as well. Refresh updates the header, replaces the page only when pageKey differs
 * from the last one shown, and makes the footer anew each time. Widgets that may be in the middle
 * of their own signal are therefore deleted later, not at once.
 */
#include "app/accounts/network_onboarding_view.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/network_guide.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"
#include "core/rules/planner.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// The guide's progress: one capsule per page, wide for the current one.
class ProgressDots final : public QWidget {
 public:
  // The size is fixed because exactly one capsule is 22 wide and the others are 8, with gaps of 5
  // between them, whatever the step. Five pages, for instance, would take 22 + 32 + 20 = 74. This
  // holds while the step lies between 0 and kPages - 1.
  explicit ProgressDots(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(this, QAccessible::ProgressBar);
    setFixedSize(22 + 8 * (Guide::kPages - 1) + 5 * (Guide::kPages - 1), 8);
  }
  // The widget paints no text, so the accessible name is what tells a screen reader the progress;
  // it has to change together with the step.
  void setStep(int step) {
    step_ = step;
    setAccessibleName(qs(Guide::dotsLabel(step)));
    update();
  }

 protected:
  // Capsules up to and including the current one take the highlight colour, later ones a faint
  // text colour. At step 1 the first three start at x = 0, 13 and 40: 8 + 5, then 22 + 5 further
  // on. The corner radius is half the height, which turns the 8-wide ones into circles.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = 0;
    for (int i = 0; i < Guide::kPages; ++i) {
      const double w = i == step_ ? 22 : 8;
      // Read from the palette at each paint, so a change of theme shows at the next repaint.
      QColor fill = palette().color(QPalette::Highlight);
      if (i > step_) {
        fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.12f);
      }
      painter.setBrush(fill);
      painter.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
      x += w + 5;
    }
  }

 private:
  int step_ = 0;
};

QLabel* headline(const char* text, QWidget* parent) {
  QLabel* label = PlainText::label(QString::fromUtf8(text), parent);
  label->setFont(dsSection());
  return label;
}

// Returns the widget and hands its layout back through the pointer, so the caller can fill it. The
// margins are zero because rebuildPage puts a margin around the whole page.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout) {
  auto* widget = new QWidget(parent);
  *layout = new QVBoxLayout(widget);
  (*layout)->setContentsMargins(0, 0, 0, 0);
  (*layout)->setSpacing(spacing);
  return widget;
}

}  // namespace

// flow_ is told whether an onBack callback exists. The test reads the member actions_, since the
// parameter has been moved from by then; this relies on actions_ being initialised, and so
// declared, before flow_.
NetworkOnboardingView::NetworkOnboardingView(AppModel& model, Network network, Actions actions,
                                             StepRecorder steps, QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(std::move(actions)),
      flow_(model, network, static_cast<bool>(actions_.onBack), std::move(steps)) {
  setObjectName(QStringLiteral("network-guide"));
  const QString name = qs(NetworkCatalog::displayName(network));
  setAccessibleName(QStringLiteral("Connect ") + name);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 16, 24, 16);
  headerRow->setSpacing(12);
  headerRow->addWidget(new NetworkBadge(network, 36, header));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  QLabel* title = PlainText::label(QStringLiteral("Connect ") + name, header);
  title->setFont(dsLead());
  titles->addWidget(title);
  stepLine_ = PlainText::label({}, header);
  stepLine_->setObjectName(QStringLiteral("network-guide-step"));
  stepLine_->setFont(dsMeta());
  setSecondary(stepLine_);
  titles->addWidget(stepLine_);
  headerRow->addLayout(titles);
  headerRow->addStretch(1);
  dots_ = new ProgressDots(header);
  headerRow->addWidget(dots_);
  outer->addWidget(header);

  outer->addWidget(hairline(this));
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_, 1);
  outer->addWidget(hairline(this));
  auto* footer = new QWidget(this);
  footer_ = new QHBoxLayout(footer);
  footer_->setContentsMargins(16, 16, 16, 16);
  outer->addWidget(footer);

  // Other model properties are ignored. Most of these calls only renew the footer, because refresh
  // leaves the page alone while its key is unchanged.
  observer_ = model_.observe([this](ModelProperty property) {
    if (property == ModelProperty::accounts || property == ModelProperty::pendingIds ||
        property == ModelProperty::engineHealth)
      refresh();
  });

  // Whether the product's own TikTok app is available: a question to the
  // product's server, asked off the main thread.
  if (network == Network::tiktok) {
    // Shared by the two functions below: the background one writes it, the later one reads it. It
    // starts as false, so if the question throws before it is answered, the guide goes on as
    // without the product's app.
    auto available = std::make_shared<bool>(false);
    // The guide can be closed before the answer comes; the pointer is then null and the answer is
    // dropped.
    QPointer<NetworkOnboardingView> self(this);
    model_.background(
        [available](CoreService& service) { *available = service.tiktokLarkwellAppAvailable(); },
        [self, available](const std::optional<std::string>&) {
          if (!self) return;
          self->flow_.setTiktokApp(*available);
          self->refresh();
        });
  }
  refresh();
}

// Ends the subscription before the members are destroyed, since its callback uses this object.
NetworkOnboardingView::~NetworkOnboardingView() {
  observer_.reset();
}

// Goes through the footer's layout, not the widget's children: buttons replaced by rebuildFooter
// remain children until their delayed deletion but have already left the layout. The stretch has
// no widget and is passed over.
QList<QPushButton*> NetworkOnboardingView::buttons() const {
  QList<QPushButton*> out;
  for (int i = 0; i < footer_->count(); ++i)
    if (auto* b = qobject_cast<QPushButton*>(footer_->itemAt(i)->widget())) out.push_back(b);
  return out;
}

QPushButton* NetworkOnboardingView::button(const QString& title) const {
  for (QPushButton* b : buttons())
    if (b->text() == title) return b;
  return nullptr;
}

void NetworkOnboardingView::cancel() {
  if (actions_.cancel) actions_.cancel();
}

// Cheap enough to call after any change. Keeping the page while its key is the same preserves the
// typed text, the focus and the scroll position. The footer is redone regardless, because whether
// its buttons are enabled can change without the page changing.
void NetworkOnboardingView::refresh() {
  stepLine_->setText(qs(Guide::stepLine(flow_.step())));
  // The cast holds because the constructor puts nothing but a ProgressDots into dots_.
  static_cast<ProgressDots*>(dots_)->setStep(flow_.step());
  const std::string key = pageKey();
  if (key != shownKey_) {
    shownKey_ = key;
    rebuildPage();
  }
  rebuildFooter();
}

// Describes what the page on screen was built from; a value left out of it does not redraw an open
// page. Step 2 without the TikTok app but with sign-in possible gives "2-s". The last page adds
// the account's status, detail and API switch, or the form's error. The typed handle is left out,
// since a key that changed with each letter would replace the field under the cursor.
std::string NetworkOnboardingView::pageKey() const {
  std::string key = std::to_string(flow_.step()) + (flow_.tiktokApp() ? "t" : "-") +
                    (flow_.canSignIn() ? "s" : "-");
  if (flow_.step() == Guide::kPages - 1) {
    if (const auto a = flow_.account()) {
      key += "|" + wireString(a->status) + "|" + a->statusDetail.value_or("") + "|" +
             (a->api && a->api->enabled ? "api" : "");
    } else {
      key += "|form|" + flow_.error().value_or("");
    }
  }
  return key;
}

void NetworkOnboardingView::rebuildPage() {
  // The old field goes away with the old page, so the pointer is cleared first. connectPage sets
  // it again when it builds the form, and run and the focus step below test it.
  handle_ = nullptr;
  QWidget* page = nullptr;
  switch (flow_.step()) {
    case 0:
      page = needsPage();
      break;
    case 1:
      page = signInPage();
      break;
    case 2:
      page = stabilityPage();
      break;
    case 3:
      page = willPage();
      break;
    default:
      page = connectPage();
      break;
  }
  auto* holder = new QWidget();
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(page);
  layout->addStretch(1);
  // The old page may be running the click that changed it: it goes later.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  // setWidget deletes at once whatever widget the area still holds, which is why the old page was
  // taken out first. The area now owns the holder, and the holder owns the page.
  scroll_->setWidget(holder);
  // Done after the page has been placed in the scroll area, so the new field is part of the window
  // when it asks for the focus.
  if (handle_) handle_->setFocus();
}

// Lays out the back button if there is one, a stretch, cancel, then the primary buttons in the
// flow's order. A click on one of these buttons often leads back here, so the old ones are deleted
// later, while their layout items can go immediately.
void NetworkOnboardingView::rebuildFooter() {
  while (QLayoutItem* item = footer_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* host = footer_->parentWidget();
  const Guide::Footer footer = flow_.footer();
  if (footer.back == Guide::Back::allNetworks) {
    auto* back = new QPushButton(QStringLiteral("All Networks"), host);
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, [this] {
      if (actions_.onBack) actions_.onBack();
    });
    footer_->addWidget(back);
  } else if (footer.back == Guide::Back::back) {
    auto* back = new QPushButton(QStringLiteral("Back"), host);
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, [this] {
      flow_.back();
      refresh();
    });
    footer_->addWidget(back);
  }
  footer_->addStretch(1);
  auto* cancel = new QPushButton(PlainText::title(qs(footer.cancel)), host);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &NetworkOnboardingView::cancel);
  footer_->addWidget(cancel);
  for (const Guide::Button& button : footer.primary) {
    auto* b = new QPushButton(PlainText::title(qs(button.title)), host);
    b->setAutoDefault(false);
    // Automatic defaults are off for the footer's buttons, so the flow alone decides which one
    // Return presses; otherwise, in a dialog, the focused button would take that role.
    b->setDefault(button.isDefault);
    b->setEnabled(button.enabled);
    if (button.prominent) b->setObjectName(QStringLiteral("prominent"));
    // Copied because the click comes long after the local footer, and the button entry in it, are
    // gone.
    const Guide::Action action = button.action;
    connect(b, &QPushButton::clicked, this, [this, action] { run(action); });
    footer_->addWidget(b);
  }
}

// Carries out a primary button and then redraws. Sign-in does nothing without an added account,
// and done needs both an account and a callback; if either is missing, the guide stays open and is
// merely refreshed.
void NetworkOnboardingView::run(Guide::Action action) {
  switch (action) {
    case Guide::Action::proceed:
      flow_.proceed();
      break;
    case Guide::Action::add:
      if (handle_) flow_.setHandle(handle_->text().toStdString());
      flow_.add();
      break;
    case Guide::Action::signIn:
      if (flow_.accountId()) flow_.requestSignIn(*flow_.accountId());
      break;
    case Guide::Action::done:
      if (flow_.accountId() && actions_.done) {
        // The callback may delete this object, so no member may be touched after it; leaving here
        // skips the refresh at the end.
        actions_.done(*flow_.accountId());
        return;  // the guide may be gone
      }
      break;
  }
  refresh();
}

QWidget* NetworkOnboardingView::needsPage() {
  QVBoxLayout* col = nullptr;
  QWidget* page = column(nullptr, 12, &col);
  const Network network = flow_.network();
  // NetworkGuide::of answers for TikTok as without the product's app, so TikTok is asked for
  // separately with what the flow knows. When the answer arrives late, the key changes and this
  // page is built again.
  const NetworkGuide guide = network == Network::tiktok ? NetworkGuide::tiktok(flow_.tiktokApp())
                                                        : NetworkGuide::of(network);
  col->addWidget(headline("Before you start", page));
  for (const std::string& need : guide.needs)
    col->addWidget(new BulletLabel(need, "checkmark.circle", Hue::accent, font(), page));
  col->addSpacing(6);
  col->addWidget(headline("How posting works here", page));
  col->addWidget(
      new BulletLabel(guide.scheduling, "calendar.badge.clock", Hue::secondary, font(), page));
  if (!flow_.canSignIn()) col->addWidget(new NoteCard(Guide::comingNote(network), page));
  return page;
}

QWidget* NetworkOnboardingView::signInPage() {
  QVBoxLayout* col = nullptr;
  QWidget* page = column(nullptr, 12, &col);
  col->addWidget(headline("You sign in once, in a window the app owns", page));
  for (const Guide::Bullet& b : Guide::signInBullets(flow_.network(), flow_.tiktokApp()))
    col->addWidget(new BulletLabel(b.text, b.symbol, b.hue, font(), page));
  col->addSpacing(4);
  col->addWidget(textLabel(Guide::signInTerms(flow_.network()), dsMeta(), true, page));
  return page;
}

// Shows the network's overall level first, then a row per connection method with its title,
// explanation, optional note and level. The levels come from the model and the planner, not from
// the guide texts.
QWidget* NetworkOnboardingView::stabilityPage() {
  QVBoxLayout* col = nullptr;
  QWidget* page = column(nullptr, 12, &col);
  const Network network = flow_.network();
  const Stability level = stability(model_, network);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  QLabel* title = PlainText::label(qs(NetworkCatalog::displayName(network) + " support is"), page);
  title->setFont(dsSection());
  row->addWidget(title);
  row->addWidget(makeTag(level == Stability::stable ? TagLook{"Stable", Hue::published}
                                                    : TagLook{"Experimental", Hue::approval},
                         page));
  row->addStretch(1);
  col->addLayout(row);
  col->addWidget(textLabel(Guide::stabilityText(level), font(), true, page));
  col->addSpacing(4);
  col->addWidget(headline("Connection methods", page));
  for (const MethodState& state : Planner::methodStates(network, adaptersOf(model_))) {
    auto* method = new QWidget(page);
    method->setObjectName(qs("network-method-" + wireString(state.method)));
    auto* line = new QHBoxLayout(method);
    line->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* name = PlainText::label(qs(Guide::methodTitle(state.method)), method);
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    texts->addWidget(name);
    texts->addWidget(textLabel(Guide::methodExplanation(state, network, flow_.tiktokApp()),
                               dsCaption(), true, method));
    line->addLayout(texts, 1);
    if (state.note) {
      QLabel* note = textLabel(*state.note, dsCaption(), true, method);
      note->setAlignment(Qt::AlignRight | Qt::AlignTop);
      note->setMaximumWidth(180);
      line->addWidget(note, 0, Qt::AlignTop);
    }
    line->addWidget(
        makeTag(state.stability == Stability::experimental ? TagLook{"Experimental", Hue::approval}
                                                           : TagLook{"Stable", Hue::published},
                method),
        0, Qt::AlignTop);
    // An unavailable method stays listed but is dimmed as a whole, its tag included. Each row
    // needs an effect of its own, because a widget takes ownership of the effect it is given.
    if (!state.available) {
      auto* dim = new QGraphicsOpacityEffect(method);
      dim->setOpacity(0.65);
      method->setGraphicsEffect(dim);
    }
    col->addWidget(method);
    col->addWidget(hairline(page));
  }
  return page;
}

QWidget* NetworkOnboardingView::willPage() {
  auto* page = new QWidget();
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  const Network network = flow_.network();
  const NetworkGuide guide = network == Network::tiktok ? NetworkGuide::tiktok(flow_.tiktokApp())
                                                        : NetworkGuide::of(network);
  // The items come by value because the shared list is appended to them, so the network's own
  // items stand first and the shared list is left untouched. Both sides get the same stretch and
  // share the width equally.
  auto side = [&](const char* title, std::vector<std::string> items,
                  const std::vector<std::string>& always, const char* symbol, Hue hue) {
    QVBoxLayout* col = nullptr;
    QWidget* widget = column(page, 10, &col);
    col->addWidget(headline(title, widget));
    items.insert(items.end(), always.begin(), always.end());
    for (const std::string& item : items)
      col->addWidget(new BulletLabel(item, symbol, hue, font(), widget));
    col->addStretch(1);
    row->addWidget(widget, 1, Qt::AlignTop);
  };
  side("It will", guide.will, NetworkGuide::alwaysWill(), "checkmark", Hue::published);
  side("It will not", guide.wont, NetworkGuide::alwaysWont(), "xmark", Hue::failed);
  return page;
}

// Has two forms. Once the flow has an account, it shows that account's progress and returns early,
// leaving handle_ null; before that, it shows the handle field with a note and the last error.
// Adding an account changes the page key from the form's to the account's, which is what makes
// refresh swap one for the other.
QWidget* NetworkOnboardingView::connectPage() {
  QVBoxLayout* col = nullptr;
  QWidget* page = column(nullptr, 12, &col);
  const Network network = flow_.network();
  const bool signIn = flow_.canSignIn();
  if (const auto account = flow_.account()) {
    // The progress panel of the added account.
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addWidget(new NetworkBadge(network, 28, page));
    QLabel* handle = PlainText::label(qs("@" + account->handle), page);
    handle->setFont(dsSection());
    row->addWidget(handle);
    row->addStretch(1);
    Tag* tag = makeTag(Guide::statusTag(account->status), page);
    tag->setObjectName(QStringLiteral("network-account-status"));
    row->addWidget(tag);
    col->addLayout(row);
    for (const Guide::PanelItem& item : Guide::statusContent(*account, signIn, flow_.tiktokApp())) {
      if (const auto* label = std::get_if<Guide::Label>(&item)) {
        col->addWidget(new BulletLabel(label->text, label->symbol, label->hue, font(), page));
      } else if (const auto* note = std::get_if<Guide::Note>(&item)) {
        col->addWidget(new NoteCard(*note, page));
      } else {
        // The remaining kind is plain text. std::get throws if the item holds something else, so a
        // further kind of panel item needs a branch above this one.
        col->addWidget(textLabel(std::get<std::string>(item), dsMeta(), true, page));
      }
    }
    return page;
  }
  col->addWidget(headline("Which account?", page));
  handle_ = new QLineEdit(page);
  handle_->setObjectName(QStringLiteral("network-handle"));
  handle_->setAccessibleName(QStringLiteral("Handle or profile URL"));
  handle_->setPlaceholderText(qs(Guide::handlePlaceholder(network)));
  // Filled before the signal is connected, so restoring the text does not rebuild the footer. The
  // text lives in the flow, which is how it survives leaving this page and coming back.
  handle_->setText(qs(flow_.handle()));
  // Each edit renews just the footer, which lets the add button follow the text while the field
  // keeps its cursor and selection.
  connect(handle_, &QLineEdit::textChanged, this, [this](const QString& text) {
    flow_.setHandle(text.toStdString());
    rebuildFooter();
  });
  // Return in the field adds even while the add button is disabled; while it
  // is enabled, the dialog's default button takes the key.
  connect(handle_, &QLineEdit::returnPressed, this, [this] {
    for (QPushButton* b : buttons())
      if (b->isDefault() && b->isEnabled()) return;
    // Reached when no enabled default button exists; returning earlier in the other case keeps one
    // key press from adding twice. This call can replace the page while the field's own signal is
    // still running, which the delayed deletion in rebuildPage allows for.
    run(Guide::Action::add);
  });
  col->addWidget(handle_);
  const auto note = Guide::formNote(network, signIn, flow_.tiktokApp());
  if (const auto* card = std::get_if<Guide::Note>(&note)) {
    col->addWidget(new NoteCard(*card, page));
  } else {
    col->addWidget(textLabel(std::get<std::string>(note), dsMeta(), true, page));
  }
  // The error is part of the page key, so a different error after another attempt rebuilds the
  // form and shows the new text.
  if (flow_.error()) {
    QLabel* error = textLabel(*flow_.error(), dsMeta(), false, page);
    error->setObjectName(QStringLiteral("network-add-error"));
    setForeground(error, Hue::failed);
    col->addWidget(error);
  }
  return page;
}

}  // namespace larkwell
