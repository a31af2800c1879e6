/*
 * Walks a person from choosing a network to connecting it: a grid of network tiles and one
 * network's guide take turns in a stacked layout. A click on a tile runs the picker's pick
 * callback, and the dialog answers by building a guide for that network; going back drops the
 * guide and shows the same picker again. The grid is drawn at once and redrawn only if a
 * background query finds the product's TikTok app available. An added account is reported before
 * the dialog closes, while cancelling closes it without a report.
 */
#include "app/accounts/add_account_flow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/accounts/accounts_widgets.h"
#include "app/accounts/network_onboarding_view.h"
#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/flow_layout.h"
#include "app/ui/plain_text.h"
#include "app/ui/presentation.h"
#include "app/ui/tokens.h"
#include "core/rules/network_catalog.h"
#include "core/service/core_service.h"

namespace larkwell {

namespace {

// One network of the picker: badge, name and tags, and a chevron, on a well
// that lights up under the pointer.
class NetworkTile final : public QAbstractButton {
 public:
  // The object name set here is the key NetworkPicker::tile searches by, so both places must build
  // it the same way.
  NetworkTile(Network network, const TileTags& tags, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(qs("network-" + wireString(network)));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which paintEvent needs to
    // switch between its two looks.
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new NetworkBadge(network, 32, this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    QLabel* name = PlainText::label(qs(NetworkCatalog::displayName(network)), this);
    QFont headline = dsSection();
    name->setFont(headline);
    texts->addWidget(name);
    auto* tagHost = new QWidget(this);
    auto* tagRow = new FlowLayout(4, tagHost);
    // Gathers the words of the tags in the order they show, so that assistive technology hears
    // them too: an experimental network with the caption "Soon" is described as "Experimental,
    // Soon".
    QStringList description;
    if (tags.experimental) {
      tagRow->addWidget(makeTag({"Experimental", Hue::approval}, tagHost));
      description << QStringLiteral("Experimental");
    }
    if (tags.tag) {
      tagRow->addWidget(makeTag(*tags.tag, tagHost));
      description << qs(tags.tag->text);
    }
    if (tags.caption) {
      QLabel* caption = textLabel(*tags.caption, dsCaption(), true, tagHost);
      // textLabel wraps by default; the caption stays on one line so that the flow layout moves it
      // as one piece, like a tag.
      caption->setWordWrap(false);
      tagRow->addWidget(caption);
      description << qs(*tags.caption);
    }
    texts->addWidget(tagHost);
    row->addLayout(texts, 1);
    auto* chevron = new GlyphIcon("chevron.right", 14, Tone::neutral, this);
    row->addWidget(chevron);
    // The search is recursive, so it also reaches the tags inside tagHost. It must run after the
    // last child is added: a child left out would take the clicks meant for the tile.
    for (QWidget* child : findChildren<QWidget*>())
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(qs(NetworkCatalog::displayName(network)));
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hover = underMouse();
    QColor fill = hover ? palette().color(QPalette::WindowText) : DS::Palette::well(palette());
    // The hover fill is the text colour at 7 percent, so it darkens a light theme and lightens a
    // dark one.
    if (hover) fill.setAlphaF(0.07f);
    // The inset is half of the 1.5 wide hover border, which is drawn centred on the edge and would
    // otherwise be cut off at the tile's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(fill);
    if (hover) {
      QColor border = palette().color(QPalette::Highlight);
      border.setAlphaF(0.7f);
      painter.setPen(QPen(border, 1.5));
    } else {
      painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, 10, 10);
  }
};

}  // namespace

// ---- NetworkPicker ----

NetworkPicker::NetworkPicker(AppModel& model, std::function<void(Network)> pick,
                             std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), model_(model), pick_(std::move(pick)) {
  setObjectName(QStringLiteral("network-picker"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 24, 24, 24);
  col->setSpacing(16);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  QLabel* title = PlainText::label(QStringLiteral("Connect an account"), this);
  title->setFont(dsTitle());
  titles->addWidget(title);
  titles->addWidget(
      textLabel("Pick a network. A short guide shows what you need and what the "
                "app will do there.",
                font(), true, this));
  col->addLayout(titles);
  grid_ = new QWidget(this);
  auto* grid = new QGridLayout(grid_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  col->addWidget(grid_);
  col->addStretch(1);
  // Without a cancel callback the picker has no button row at all.
  if (cancel) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* button = new QPushButton(QStringLiteral("Cancel"), this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [cancel] { cancel(); });
    row->addWidget(button);
    col->addLayout(row);
  }
  // Needs grid_ and its layout in place. The tiles show at once, with the TikTok app taken as
  // unavailable until the query below answers.
  rebuild();

  // Shared by both callbacks, so the value outlives this constructor. It stays false if the query
  // never sets it, and the tiles then remain as they are.
  auto available = std::make_shared<bool>(false);
  // The dialog may close before the answer arrives; the guarded pointer is then null and the
  // answer is dropped.
  QPointer<NetworkPicker> self(this);
  model_.background(
      [available](CoreService& service) { *available = service.tiktokLarkwellAppAvailable(); },
      [self, available](const std::optional<std::string>&) {
        if (self) self->setTiktokLarkwellApp(*available);
      });
}

void NetworkPicker::setTiktokLarkwellApp(bool available) {
  // An unchanged answer must not rebuild, since that would destroy and recreate each tile under
  // the pointer or keyboard focus.
  if (available == tiktokLarkwellApp_) return;
  tiktokLarkwellApp_ = available;
  rebuild();
}

// Null for a network that has no tile. The pointer is valid only until the next rebuild, which
// deletes the tiles.
QWidget* NetworkPicker::tile(Network network) const {
  return grid_->findChild<QWidget*>(qs("network-" + wireString(network)));
}

void NetworkPicker::rebuild() {
  // The cast is unchecked: it relies on the constructor having given grid_ a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(grid_->layout());
  // takeAt hands over the layout item but not its widget, so both are deleted here.
  while (QLayoutItem* item = grid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const std::vector<AdapterInfo> adapters = adaptersOf(model_);
  int i = 0;
  for (Network network : NetworkStyle::userVisible()) {
    const TileTags tags =
        tileTags(network, canSignIn(network, adapters), stability(network, adapters),
                 network == Network::tiktok && tiktokLarkwellApp_);
    auto* t = new NetworkTile(network, tags, grid_);
    connect(t, &QAbstractButton::clicked, this, [this, network] { pick_(network); });
    // Two columns, filled row by row: the fourth tile, i = 3, lands in row 1, column 1.
    grid->addWidget(t, i / 2, i % 2);
    ++i;
  }
}

// ---- AddAccountFlow ----

AddAccountFlow::AddAccountFlow(AppModel& model, Options options, QWidget* parent)
    : QDialog(parent), model_(model), options_(std::move(options)) {
  setObjectName(QStringLiteral("sheet.addAccount"));
  setWindowTitle(QStringLiteral("Add Account"));
  setFixedSize(600, 520);
  // Settled before the first guide is built, because showGuide passes the recorder on to each one.
  if (!options_.steps) options_.steps = analyticsSteps(model_);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  if (options_.initial) {
    showGuide(*options_.initial);
  } else {
    showPicker();
  }
}

void AddAccountFlow::showPicker() {
  if (guide_) {
    guide_->hide();
    // The guide's own back callback leads here, so the guide may still be running code; deletion
    // waits for the event loop.
    guide_->deleteLater();
    guide_ = nullptr;
  }
  // Built on first need and then kept, so a return from a guide finds the picker with its TikTok
  // answer and asks nothing again.
  if (!picker_) {
    picker_ = new NetworkPicker(
        model_, [this](Network n) { showGuide(n); }, [this] { QDialog::reject(); }, this);
    stack_->addWidget(picker_);
  }
  stack_->setCurrentWidget(picker_);
}

void AddAccountFlow::showGuide(Network network) {
  NetworkOnboardingView::Actions actions;
  // A dialog opened for a given network has no picker to return to, so its guide gets no back
  // action.
  if (!options_.initial) actions.onBack = [this] { showPicker(); };
  actions.done = [this](const std::string& id) {
    // Reported before accept, while the dialog is still open.
    if (options_.onAdded) options_.onAdded(id);
    accept();
  };
  actions.cancel = [this] { QDialog::reject(); };
  if (guide_) guide_->deleteLater();
  guide_ = new NetworkOnboardingView(model_, network, std::move(actions), options_.steps, this);
  stack_->addWidget(guide_);
  stack_->setCurrentWidget(guide_);
}

AddAccountFlow* openAddAccount(AppModel& model, QWidget* parent, std::optional<Network> initial,
                               std::function<void(const std::string&)> onAdded) {
  AddAccountFlow::Options options;
  options.initial = initial;
  options.onAdded = std::move(onAdded);
  auto* dialog = new AddAccountFlow(model, std::move(options), parent);
  // The dialog deletes itself on closing, so a caller that keeps the returned pointer must not use
  // it after that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->show();
  return dialog;
}

}  // namespace larkwell
