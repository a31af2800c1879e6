/*
 * Puts an icon in the system tray with a menu and a small panel that sums up the model: the
 * engine's state, counts, the next posts and a few actions. A click on the icon opens the panel
 * through popUp() or closes it. refresh() discards the panel's whole content and builds it anew
 * from the model, so the rows have nothing to keep in step. Rows and buttons that lead to the main
 * window go through open(), which closes the panel first.
 */
#include "app/shell/tray_panel.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/shell/status_rows.h"
#include "app/shell/tray_rows.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/format.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/presentation.h"
#include "app/ui/screen_placement.h"
#include "app/ui/tokens.h"

namespace larkwell {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// The colour comes from the palette at the time of the call; the next rebuild of the panel takes
// it afresh.
QLabel* secondary(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = PlainText::label(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::neutral(palette));
  label->setPalette(palette);
  return label;
}

// A filled circle in a tone with a help text.
class EngineDot final : public QWidget {
 public:
  // The drawing fills the whole rectangle, so the equal sides are what make it a circle.
  EngineDot(Tone tone, QWidget* parent) : QWidget(parent), tone_(tone) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::Palette::tone(tone_, palette()));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  Tone tone_;
};

// A plain row button: a glyph and a text in one tone, the whole width clickable.
RowButton* countRow(const TrayRows::CountRow& row, QWidget* parent) {
  auto* button = new RowButton(parent);
  button->row()->setContentsMargins(0, 2, 0, 2);
  button->row()->addWidget(new GlyphIcon(row.glyph, 14, row.tone, button));
  auto* text = PlainText::label(row.text, button);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::tone(row.tone, palette));
  text->setPalette(palette);
  button->row()->addWidget(text, 1);
  // The text is in a child label, so the button itself has to be given a name for assistive
  // technology.
  button->setAccessibleName(row.text);
  return button;
}

// Draws the icon at several sizes, so that the tray finds one close to its own and need not scale
// a single picture.
QIcon brandIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined; clearing it keeps the corners outside the rounded
    // square transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::fill(box));
    // Corners and inset grow with the size to keep the proportions: at 16 the radius is about 3.5
    // and the art about 10 wide, at 64 they are about 14 and 41.
    painter.drawRoundedRect(box, size * 0.22, size * 0.22);
    paintBrandArt(painter, box.adjusted(size * 0.18, size * 0.18, -size * 0.18, -size * 0.18),
                  QColor(Brand::ink));
    // Painting has to end before the pixmap is handed to the icon, as a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

// ---- TrayPanel ----

TrayPanel::TrayPanel(ShellContext& context, QWidget* parent) : QFrame(parent), context_(context) {
  setObjectName(QStringLiteral("window.trayPanel"));
  makePopupWindow(this);
  setWindowTitle(QStringLiteral("Larkwell"));
  setAccessibleName(QStringLiteral("Larkwell"));
  setAccessibleRole(this, QAccessible::Window);
  setFrameShape(QFrame::StyledPanel);
  // The width is fixed and the height free, so adjustSize() fits the panel to its rows. The
  // margins of the content leave them 288 pixels.
  setFixedWidth(320);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  AppModelSignals& s = context_.signals;
  for (auto signal : {&AppModelSignals::postsChanged, &AppModelSignals::accountsChanged,
                      &AppModelSignals::engineHealthChanged}) {
    // A hidden panel skips the work and misses nothing, because its show event refreshes it.
    connect(&s, signal, this, [this] {
      if (isVisible()) refresh();
    });
  }
}

void TrayPanel::showEvent(QShowEvent* event) {
  refresh();
  QFrame::showEvent(event);
}

void TrayPanel::refresh() {
  AppModel& model = context_.model;
  // Takes the old rows with their click connections along and frees the place in column_ for the
  // new content.
  delete content_;
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->addWidget(new BrandMark(20, content_));
  auto* name = PlainText::label(QStringLiteral("Larkwell"), content_);
  name->setFont(dsSection());
  header->addWidget(name);
  header->addStretch();
  const EngineState state = model.engineHealth().state;
  auto* dot = new EngineDot(TrayRows::engineTone(state), content_);
  dot->setToolTip(TrayRows::engineHelp(state));
  // The dot tells the state by colour alone, so the same help text serves as its name for
  // assistive technology.
  dot->setAccessibleName(TrayRows::engineHelp(state));
  header->addWidget(dot);
  column->addLayout(header);

  for (const auto& row :
       TrayRows::countRows(model.needsApprovalCount(), model.failedCount(), model.accounts())) {
    auto* button = countRow(row, content_);
    // The filter is copied into the handler, since the row is a reference that ends with the loop
    // while the click comes later.
    connect(button, &QPushButton::clicked, this,
            [this, filter = row.filter] { open(SidebarItem::schedule(filter)); });
    column->addWidget(button);
  }
  column->addWidget(divider(content_));
  column->addWidget(secondary(QStringLiteral("Next up"), dsCaptionStrong(), content_));

  const auto next = TrayRows::nextUp(model.posts(), context_.now());
  if (next.empty()) {
    column->addWidget(secondary(QStringLiteral("Nothing scheduled."), dsMeta(), content_));
  }
  for (const auto& post : next) {
    auto* button = new RowButton(content_);
    button->setObjectName(QStringLiteral("tray.nextUp"));
    button->row()->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QWidget(button);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(1);
    // Folds line breaks and runs of blanks into single spaces, so a post of several paragraphs can
    // stand on one line.
    const auto text = textOf(post).simplified();
    auto* line = PlainText::label(QString(), texts);
    // A label's minimum width otherwise follows its text, which could press against the panel's
    // fixed width.
    line->setMinimumWidth(1);
    // 250 of the 288 pixels leave space for the glyph at the right. The uncut text goes into the
    // button's accessible name.
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, 250));
    textColumn->addWidget(line);
    auto* meta = new QHBoxLayout();
    meta->setSpacing(4);
    // Stays empty for a post without a time, which then has no time label and an empty accessible
    // description.
    QString when;
    if (post.scheduledAt) {
      when = Format::dayTime(*post.scheduledAt);
      meta->addWidget(secondary(when, dsCaption(), texts));
    }
    meta->addWidget(new NetworkMarkStack(TrayRows::networks(post), 12, 5, texts));
    meta->addStretch();
    textColumn->addLayout(meta);
    button->row()->addWidget(texts, 1);
    if (needsMacAwake(post)) {
      auto* awake = new GlyphIcon("desktopcomputer", 14, Tone::approval, button);
      awake->setToolTip(QStringLiteral("Keep this computer awake"));
      button->row()->addWidget(awake, 0, Qt::AlignTop);
    }
    button->setAccessibleName(text);
    button->setAccessibleDescription(when);
    // Keeps a copy of the id, because the post belongs to a list that is local to refresh().
    connect(button, &QPushButton::clicked, this, [this, id = post.id] {
      // Selected before the window is opened, so the schedule comes up with this post already
      // chosen.
      context_.model.setSelectedPostIds({id});
      open(SidebarItem::schedule(PostFilter::scheduled));
    });
    column->addWidget(button);
  }
  column->addWidget(divider(content_));

  auto* actions = new QHBoxLayout();
  auto* openButton = new QPushButton(QStringLiteral("Open Larkwell"), content_);
  connect(openButton, &QPushButton::clicked, this, [this] { open(std::nullopt); });
  actions->addWidget(openButton);
  actions->addStretch();
  auto* feedback = new GlyphButton("bubble.left.and.text.bubble.right",
                                   QStringLiteral("Send Feedback"), content_);
  feedback->setToolTip(QStringLiteral("Send Feedback"));
  connect(feedback, &QAbstractButton::clicked, this, [this] {
    // Does not go through open(), so asking for the feedback window leaves the main window as it
    // is.
    close();
    context_.model.requestFeedbackWindow(std::nullopt);
  });
  actions->addWidget(feedback);
  auto* newPost = new QPushButton(QStringLiteral("New Post"), content_);
  newPost->setObjectName(QStringLiteral("tray.newPost"));
  newPost->setDefault(true);
  connect(newPost, &QPushButton::clicked, this, [this] {
    open(std::nullopt);
    context_.model.newPost(std::nullopt);
  });
  actions->addWidget(newPost);
  column->addLayout(actions);

  column_->addWidget(content_);
  // Rebuilt while the panel shows (its show event refreshes it), the new
  // content would stay hidden: a child made under a shown widget waits for show().
  content_->show();
  // Fits the height to the new rows. popUp() relies on it when it reads height() after a refresh.
  adjustSize();
}

// Without an item the main window opens at whatever section is selected.
void TrayPanel::open(std::optional<SidebarItem> item) {
  // Closed before the model is touched: a change signal from the next lines then finds the panel
  // hidden and does not delete the content while a click in it is still being handled.
  close();
  if (item) context_.model.setSidebarSelection(*item);
  context_.openWindow(kMainWindowId);
}

void TrayPanel::popUp(const QRect& anchor) {
  // Needed before the panel is shown, since the choice between below and above the anchor depends
  // on the height of the present content.
  refresh();
  // Where the platform gives no geometry for the icon, the pointer takes its place, as it is on
  // the icon when that is clicked.
  const QPoint at = anchor.isValid() ? anchor.bottomLeft() : QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(at);
  // No screen is found for a point that lies outside them, so the primary one is used.
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  // With a width of 320 and an anchor starting at 1000, the panel begins at 840.
  QPoint place(at.x() - width() / 2, at.y());
  // Above the anchor when the tray sits at the bottom of the screen.
  if (place.y() + height() > area.bottom()) {
    // With an anchor whose top is at 1045 and a panel 400 high, the panel starts at 645 and ends
    // just above the anchor.
    place.setY((anchor.isValid() ? anchor.top() : at.y()) - height());
  }
  showOnScreen(this, place);
  activateWindow();
}

// ---- TrayIcon ----

TrayIcon::TrayIcon(ShellContext& context, QObject* parent)
    : QObject(parent), context_(context), panel_(std::make_unique<TrayPanel>(context)) {
  icon_.setIcon(brandIcon());
  menu_ = std::make_unique<QMenu>();
  menu_->addAction(QStringLiteral("Open Larkwell"), this,
                   [this] { context_.openWindow(kMainWindowId); });
  menu_->addSeparator();
  menu_->addAction(QStringLiteral("Quit Larkwell"), this, [this] { context_.quit(); });
  // The tray icon does not take ownership of its menu, so menu_ keeps it alive.
  icon_.setContextMenu(menu_.get());
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // Trigger is the plain click. The other reasons, such as the request for the context menu,
    // leave the panel alone.
    if (why != QSystemTrayIcon::Trigger) return;
    if (panel_->isVisible()) {
      panel_->close();
    } else {
      panel_->popUp(icon_.geometry());
    }
  });
  connect(&context_.signals, &AppModelSignals::postsChanged, this, &TrayIcon::refresh);
  // Run once by hand so that the icon has its tool tip before it appears; later changes come with
  // the signal.
  refresh();
  icon_.show();
}

TrayIcon::~TrayIcon() {
  // Takes the icon out of the tray while its menu and panel still exist, since members are
  // destroyed after this body.
  icon_.hide();
}

void TrayIcon::refresh() {
  icon_.setToolTip(TrayRows::label(context_.model.needsApprovalCount()));
}

}  // namespace larkwell
