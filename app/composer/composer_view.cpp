/*
 * Runs the dialog in which a post is written, aimed at accounts, scheduled, previewed and saved.
 * The widgets' handlers write the user's input into one shared state, state_, and then call
 * changed(), which derives the plans, texts and button states from it and brings the window in
 * line. Code that writes state back into a toggle or the date field blocks that widget's signals,
 * or the write would come back as user input. The constructor builds the widgets and evaluates
 * once; the first show loads the state, evaluates again and starts the delayed rate check. Saving
 * goes through the core service, and approval finishes in callbacks that may outlive the window.
 */
#include "app/composer/composer_view.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/composer/account_chip.h"
#include "app/composer/character_budgets.h"
#include "app/composer/composer_column.h"
#include "app/composer/media_strip.h"
#include "app/composer/preview_column.h"
#include "app/composer/publish_time_edit.h"
#include "app/inspector/rate_notice.h"
#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/flow_layout.h"
#include "app/ui/painting.h"
#include "app/ui/pinned_footer_scroll.h"
#include "app/ui/plain_text.h"
#include "app/ui/screen_placement.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"
#include "app/ui/url_opener.h"

namespace larkwell {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Changes one colour in a copy of the widget's own palette, so its other colours stay as they
// were. The neutral colour is worked out once, at the call.
void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::neutral(palette));
  widget->setPalette(palette);
}

// The text box's frame: the text-background colour in a rounded rectangle,
// bordered 2 points in the accent colour while the box has the focus, else
// 1 point in the hairline colour.
class TextFrame final : public QWidget {
 public:
  // Keeps a reference to the flag, not a copy, so the next paint sees its present value. The flag
  // must live as long as the frame is painted, and whoever changes it must call update(), since
  // nothing here notices the change.
  explicit TextFrame(const bool& focused, QWidget* parent) : QWidget(parent), focused_(focused) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = focused_ ? 2 : 1;
    QColor border = DS::Palette::hairline(palette());
    if (focused_) {
      border = palette().color(QPalette::Highlight);
      border.setAlphaF(0.6f);
    }
    // A pen is centred on its path, so the box is drawn in by half the pen's width: 1 point for
    // the 2-point focus border, 0.5 for the plain one. Without that the outer half of the stroke
    // would be clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(border, width));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(box, 10, 10);
  }

 private:
  const bool& focused_;
};

// A one-point line in the hairline colour between the columns.
class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedWidth(1);
    hideFromAccessibility(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), DS::Palette::hairline(palette()));
  }
};

// The footer band: the window's bar colour with a hairline over its top edge.
class FooterBand final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, 0, width(), 1), DS::Palette::hairline(palette()));
  }
};

// Room around a push button's title, which Fusion draws tight.
void padTitle(QPushButton* button) {
  // The text's width plus 28, so a title 60 wide asks for at least 88. The minimum is taken from
  // the present text and font, so it has to be set again when the title changes; setTitle() does
  // so.
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 28);
}

void setTitle(QPushButton* button, const QString& title) {
  // This runs at each evaluation, so an unchanged title returns before it can cause a new layout.
  if (button->text() == title) return;
  button->setText(title);
  padTitle(button);
}

QIcon glyphIcon(const char* glyph, const QColor& color) {
  QPixmap pixmap(QSize(32, 32));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, glyph, QPointF(16, 16), 30, color);
  // Painting has to end before the pixmap is handed to the icon, which shares its data.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// The clock falls back to the system's when the options bring none. The initial state is built
// from clock_, and clock_ from options_; members are initialised in the order of their
// declaration, so the header must keep options_, clock_ and state_ in that order.
ComposerView::ComposerView(AppModel& model, ComposerRequest request, Options options,
                           QWidget* parent)
    : QDialog(parent),
      model_(model),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<SystemClock>()),
      state_(Composer::initialState(std::move(request), clock_->now())) {
  setObjectName(QStringLiteral("composer"));
  setWindowTitle(qs(state_.request.editing ? Composer::kEditTitle : Composer::kNewTitle));
  setMinimumSize(PostWindowSize::minimum);
  resize(PostWindowSize::ideal);

  // Single-shot, and start() on a running timer begins the wait again, so a burst of changes ends
  // in one rate check, an interval after the last of them.
  rateTimer_ = new QTimer(this);
  rateTimer_->setSingleShot(true);
  rateTimer_->setInterval(Composer::kRateDebounce);
  connect(rateTimer_, &QTimer::timeout, this, [this] { refreshRateCheck(); });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // C++ does not fix which of the two builders runs first, so neither may use a widget the other
  // one makes.
  auto* editor = new PinnedFooterScroll(buildEditor(), buildFooter(), this);
  editorScroll_ = editor;
  editor->setObjectName(QStringLiteral("composer-editor"));
  editor->setMinimumWidth(470);
  // The stretch factors share the width 500 to 320 between editor and previews. The previews stay
  // between 280 and 360 points, so beyond that the editor takes the extra width.
  row->addWidget(editor, 500);
  row->addWidget(new Divider(this));
  // An opener from the options is borrowed and must outlive its use here; the fallback is owned
  // through ownOpener_.
  if (options_.opener) {
    opener_ = options_.opener;
  } else {
    ownOpener_ = std::make_unique<UrlOpener>();
    opener_ = ownOpener_.get();
  }
  runner_ = options_.previewLoader ? std::make_unique<PreviewRunner>(options_.previewLoader)
                                   : std::make_unique<PreviewRunner>();
  PreviewColumn::Actions actions;
  // The preview column reports an edit and does not decide what it means: the state takes it, and
  // the evaluation hands the result back through present().
  actions.toggleOverride = [this](const std::string& id, bool on) {
    Composer::setOverride(state_, id, on);
    changed();
  };
  actions.editOverride = [this](const std::string& id, std::string text) {
    Composer::setOverrideText(state_, id, std::move(text));
    changed();
  };
  previews_ = new PreviewColumn(model_, *runner_, *opener_, std::move(actions));
  auto* previewScroll = new QScrollArea(this);
  previewScroll->setObjectName(QStringLiteral("composer-previews"));
  previewScroll->setFrameShape(QFrame::NoFrame);
  previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  previewScroll->setWidgetResizable(true);
  previewScroll->setWidget(previews_);
  previewScroll->verticalScrollBar()->setAccessibleName(qs(Composer::kPreviewHeading));
  previewScroll->setMinimumWidth(280);
  previewScroll->setMaximumWidth(360);
  row->addWidget(previewScroll, 320);

  // Chips, plans and previews depend on accounts and media, so a change of either evaluates the
  // window again. Other model properties are ignored.
  observer_ = model_.observe([this](ModelProperty property) {
    if (property == ModelProperty::accounts || property == ModelProperty::media) changed();
  });
  // Runs after both host layouts exist and before the first evaluation, so what is added here can
  // connect to evaluated() in time to hear that one too.
  if (options_.extend) options_.extend(*this, optionsHost_, consentHost_);
  changed();
}

ComposerView::~ComposerView() {
  // The observer goes first, so that no change of the model can call changed() on a view that is
  // being taken apart.
  observer_.reset();
  // The field reports the end of an edit as the focus leaves it, which a
  // window going away does too.
  disconnect(date_, nullptr, this, nullptr);
  // The popups tell the state when they go: they go while it still exists,
  // not with the view's children after it.
  delete popover_.data();
  // Both popups are held by guarded pointers, which are null once the popup is gone; deleting null
  // does nothing.
  delete picker_.data();
}

// ---- Editor ----

QWidget* ComposerView::buildEditor() {
  auto* editor = new QWidget;
  auto* column = new QVBoxLayout(editor);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(20);

  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(12);
  title_ = PlainText::label(QString(), editor);
  title_->setFont(dsTitle());
  setAccessibleRole(title_, QAccessible::Heading);
  titleRow->addWidget(title_);
  research_ =
      new StatusLabel(QStringLiteral("From research"), DS::Palette::research, "sparkles", editor);
  titleRow->addWidget(research_);
  titleRow->addStretch();
  column->addLayout(titleRow);

  column->addWidget(buildTextArea());
  strip_ = new MediaStrip(model_, editor);
  // The strip asks for the removal by id and the state carries it out. The strip then gets the new
  // list from showColumn(), as do the previews.
  connect(strip_, &MediaStrip::removeRequested, this, [this](const QString& id) {
    Composer::removeMedia(state_.mediaIds, id.toStdString());
    changed();
  });
  connect(strip_, &MediaStrip::libraryRequested, this, [this] { openLibrary(); });
  connect(strip_, &MediaStrip::importRequested, this, [this] { openImporter(); });
  column->addWidget(strip_);

  // Stays empty until showChips() fills it, which the first evaluation does.
  accountsHost_ = new QWidget(editor);
  accountsLayout_ = new QVBoxLayout(accountsHost_);
  accountsLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new PanelSection(QStringLiteral("Post to"), nullptr, accountsHost_, editor));
  // The per-account "Options" panel, while accounts are selected.
  optionsHost_ = new QVBoxLayout();
  optionsHost_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(optionsHost_);

  column->addWidget(new PanelSection(QStringLiteral("When"), nullptr, buildWhen(), editor));

  // The notice and message hosts are filled by showRateNotice() and showMessages(); keeping a
  // layout for each holds their places in the column while their contents come and go.
  noticeHost_ = new QVBoxLayout();
  noticeHost_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(noticeHost_);
  messagesHost_ = new QVBoxLayout();
  messagesHost_->setContentsMargins(0, 0, 0, 0);
  messagesHost_->setSpacing(8);
  column->addLayout(messagesHost_);
  column->addStretch();
  return editor;
}

QWidget* ComposerView::buildTextArea() {
  auto* area = new QWidget;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  textFrame_ = new TextFrame(state_.textFocused, area);
  auto* inner = new QVBoxLayout(textFrame_);
  inner->setContentsMargins(8, 8, 8, 8);
  text_ = new QPlainTextEdit(textFrame_);
  text_->setObjectName(QStringLiteral("composer-text"));
  text_->setAccessibleName(QStringLiteral("Post text"));
  text_->viewport()->setAccessibleName(QStringLiteral("Post text"));
  text_->setFrameShape(QFrame::NoFrame);
  text_->viewport()->setAutoFillBackground(false);
  // The frame paints the background; the box draws only the text.
  QPalette clear = text_->palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  text_->setPalette(clear);
  // Qt shows it whenever the document is empty, with the focus or without.
  text_->setPlaceholderText(qs(Composer::kPlaceholder));
  DS::Text::setTertiaryPlaceholder(*text_);
  // Tab leaves the box instead of typing a tab, so the keyboard can reach the rest of the window.
  text_->setTabChangesFocus(true);
  text_->setMinimumHeight(150);
  // Focus changes have no signal on this widget; eventFilter() picks them up for the frame's
  // border.
  text_->installEventFilter(this);
  inner->addWidget(text_);
  // Text flows one way while the user types, from the box to the state. The evaluation does not
  // write it back, which leaves the cursor and the undo history alone; it also means a change made
  // to state_.text elsewhere does not show in the box.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    state_.text = TypedText::utf8(*text_);
    changed();
  });
  column->addWidget(textFrame_);
  budgets_ = new CharacterBudgets(area);
  column->addWidget(budgets_);
  return area;
}

QWidget* ComposerView::buildWhen() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  // Two segments of one picker.
  auto* picker = new QWidget(row);
  picker->setAccessibleName(QStringLiteral("When"));
  setAccessibleRole(picker, QAccessible::Grouping);
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  whenApproved_ = new QPushButton(QStringLiteral("When approved"), picker);
  whenApproved_->setObjectName(QStringLiteral("composer-when-approved"));
  later_ = new QPushButton(QStringLiteral("Later"), picker);
  later_->setObjectName(QStringLiteral("composer-later"));
  whenGroup_ = new QButtonGroup(picker);
  for (QPushButton* segment : {whenApproved_, later_}) {
    segment->setCheckable(true);
    // Push buttons in a dialog are auto-default, so Return could press whichever has the focus. It
    // is switched off here and on the other plain buttons, which leaves Return to the primary
    // button, the dialog's default.
    segment->setAutoDefault(false);
    whenGroup_->addButton(segment);
    padTitle(segment);
    segments->addWidget(segment);
  }
  // The state change, not the click: assistive technology toggles without one.
  connect(whenApproved_, &QPushButton::toggled, this, [this](bool on) {
    // The group is exclusive, so one choice toggles both segments: one goes on and the other off.
    // The one going off is ignored here and in the handler below, so a choice changes the state
    // once.
    if (!on) return;
    Composer::setScheduleLater(state_, false);
    changed();
  });
  connect(later_, &QPushButton::toggled, this, [this](bool on) {
    if (!on) return;
    Composer::setScheduleLater(state_, true);
    changed();
  });
  layout->addWidget(picker);

  date_ = new PublishTimeEdit(row);
  date_->setObjectName(QStringLiteral("composer-date"));
  date_->setAccessibleName(QStringLiteral("Publish at"));
  // Every value the field takes, typed one digit at a time or not, is the
  // state's: nothing is put back while the user types. It is judged against
  // the bound the field had when it was typed.
  connect(date_, &PublishTimeEdit::dateTimeChanged, this, [this] {
    Composer::chooseDate(state_, date_->moment(), date_->bound());
    // Marks this date as already shown. Otherwise showWhen(), run by changed(), would see a
    // difference and write the value into the field while the user is still typing in it.
    shownDate_ = state_.date;
    changed();
  });
  // Once the typing ends (Return, or the focus leaves), a text that names no
  // time, or a time before the bound, gets its message; saving refuses them
  // too.
  connect(date_, &QAbstractSpinBox::editingFinished, this, [this] {
    // A text that names no time is judged first; the bound is tested only when the text does name
    // one. The window is evaluated again only if either judgement asks for it, so leaving an
    // untouched field costs nothing.
    const auto problem = date_->problem();
    bool refresh = Composer::judgeTypedDate(
        state_, problem ? std::optional<std::string>(problem->toStdString()) : std::nullopt);
    if (!problem && Composer::refuseDateBeforeBound(state_)) refresh = true;
    if (refresh) changed();
  });
  layout->addWidget(date_);
  layout->addStretch();
  return row;
}

// ---- Footer ----

QWidget* ComposerView::buildFooter() {
  auto* footer = new FooterBand;
  footer->setObjectName(QStringLiteral("composer-footer"));
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(20, 12, 20, 12);
  column->setSpacing(8);

  auto* summaryRow = new QHBoxLayout();
  summaryRow->setSpacing(8);
  const double glyph = QFontMetricsF(dsMeta()).height();
  plane_ = new GlyphIcon("paperplane", glyph, Tone::neutral, footer);
  awake_ = new GlyphIcon("desktopcomputer", glyph, DS::Palette::approval, footer);
  summaryRow->addWidget(plane_, 0, Qt::AlignVCenter);
  summaryRow->addWidget(awake_, 0, Qt::AlignVCenter);
  summary_ = PlainText::label(QString(), footer);
  summary_->setObjectName(QStringLiteral("composer-consequence"));
  summary_->setFont(dsMeta());
  summary_->setWordWrap(true);
  // Room for two lines, rounded up, with 2 points to spare: a line spacing of 14.4 gives 28.8, so
  // 29, and a maximum of 31. A longer summary cannot push the buttons down.
  summary_->setMaximumHeight(int(std::ceil(QFontMetricsF(dsMeta()).lineSpacing() * 2)) + 2);
  setSecondary(summary_);
  summaryRow->addWidget(summary_, 1);
  info_ = new QToolButton(footer);
  info_->setObjectName(QStringLiteral("composer-consequence-info"));
  info_->setAutoRaise(true);
  info_->setIcon(glyphIcon("info.circle", DS::Palette::neutral(palette())));
  info_->setIconSize(QSize(16, 16));
  info_->setAccessibleName(qs(Composer::kConsequenceHelp));
  info_->setToolTip(qs(Composer::kConsequenceHelp));
  connect(info_, &QToolButton::clicked, this, [this] { toggleConsequence(); });
  summaryRow->addWidget(info_, 0, Qt::AlignVCenter);
  summaryRow->addStretch();
  column->addLayout(summaryRow);
  // TikTok's consent line, between the summary and the buttons.
  consentHost_ = new QVBoxLayout();
  consentHost_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(consentHost_);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addSpacing(8);
  buttons->addStretch();
  progress_ = new QProgressBar(footer);
  progress_->setObjectName(QStringLiteral("composer-progress"));
  progress_->setAccessibleName(QStringLiteral("Saving"));
  // An empty range turns the bar into a busy indicator with no percentage, as the length of a save
  // is not known.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(48, 8);
  buttons->addWidget(progress_);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), footer);
  cancel_->setObjectName(QStringLiteral("composer-cancel"));
  cancel_->setAutoDefault(false);
  // reject() ends in done(), so cancelling stops the rate timer and closes the popups like the
  // other ways out.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  padTitle(cancel_);
  buttons->addWidget(cancel_);
  save_ = new QPushButton(footer);
  save_->setObjectName(QStringLiteral("composer-save"));
  save_->setAutoDefault(false);
  // The two buttons share save(): this one keeps the post without approval, the primary one passes
  // true and asks for approval as well.
  connect(save_, &QPushButton::clicked, this, [this] { save(false); });
  buttons->addWidget(save_);
  primary_ = new QPushButton(footer);
  primary_->setObjectName(QStringLiteral("composer-primary"));
  primary_->setDefault(true);
  connect(primary_, &QPushButton::clicked, this, [this] { save(true); });
  buttons->addWidget(primary_);
  column->addLayout(buttons);
  return footer;
}

// Returns a line without a parent, so the caller must put it in a layout that belongs to a widget,
// as showMessages() does. The colour is already resolved and stays fixed for the life of the line.
// The text can be selected, so that an error can be copied.
QWidget* ComposerView::messageLine(const QString& text, const char* glyph, const QColor& color) {
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(
      new GlyphIcon(glyph, QFontMetricsF(dsMeta()).height(), ComponentColor::fixed(color), line), 0,
      Qt::AlignTop);
  auto* label = PlainText::label(text, line);
  label->setFont(dsMeta());
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  row->addWidget(label, 1);
  return line;
}

// ---- Evaluation ----

void ComposerView::changed() {
  // Without a runtime there are no adapters, and the plans are made from an empty list.
  adapters_ =
      model_.runtime() ? model_.runtime()->supervisor()->adapters() : std::vector<AdapterInfo>{};
  // The plans follow the accounts and the adapters; they are made again only
  // when one of them changed.
  plansChanged_ = plannedAccounts_ != model_.accounts() || plannedAdapters_ != adapters_;
  // The test for chipsBox_ covers the first evaluation: with no accounts and no adapters the
  // remembered lists equal the present ones, and nothing would be built, not even the line saying
  // there are no accounts.
  if (plansChanged_ || !chipsBox_) {
    plannedAccounts_ = model_.accounts();
    plannedAdapters_ = adapters_;
    plans_.clear();
    for (const Account& account : plannedAccounts_)
      plans_[account.id] = Composer::planFor(account, adapters_);
  }
  // Has to follow the plans, which world() passes along, and come before the show functions, which
  // read derived_.
  derived_ = Composer::derive(state_, world());

  if (title_->text() != qs(derived_.title)) {
    title_->setText(qs(derived_.title));
    title_->setAccessibleName(title_->text());
  }
  research_->setVisible(derived_.fromResearch);
  textFrame_->update();
  showChips();
  showWhen();
  showRateNotice();
  showMessages();
  showFooter();
  showColumn();

  // The check is asked for again only when its key changes. refreshRateCheck() calls changed()
  // itself, so as long as a verdict leaves the key alone, it does not start the next check. Before
  // the first show the key is only remembered, and showEvent() starts the timer.
  if (derived_.rateKey != rateKey_) {
    rateKey_ = derived_.rateKey;
    if (shown_) rateTimer_->start();
  }
  // Comes last, so that listeners find derived_ and the widgets already up to date.
  Q_EMIT evaluated();
}

// Lets a caller change the state without forgetting the evaluation that has to follow. The change
// runs at once, so what it captures need not outlive the call.
void ComposerView::edit(const std::function<void(ComposerState&)>& change) {
  change(state_);
  changed();
}

ComposerWorld ComposerView::world() const {
  // The plans go in by address, so the result is for use at once and not for keeping past the next
  // evaluation, which may rebuild them. The time is read anew at each call.
  return ComposerWorld{model_.accounts(), adapters_, model_.media(), now(), &plans_};
}

// Two ways through: while accounts and adapters are the same, the existing chips only get their
// check marks set, which keeps the keyboard focus on a chip just toggled; otherwise the whole box
// is built again.
void ComposerView::showChips() {
  if (chipsBox_ && !plansChanged_) {
    for (AccountChip* chip : chips_) {
      // Without the blocker setChecked() would emit toggled, whose handler calls changed(), which
      // leads back here.
      const QSignalBlocker quiet(chip);
      chip->setChecked(state_.accountIds.contains(chip->account().id));
    }
    return;
  }

  // Later: this may run inside a chip's own signal.
  if (chipsBox_) {
    // The old box lives on until the event loop deletes it, so it is hidden and taken out of the
    // layout now; otherwise both boxes would show for a moment.
    chipsBox_->hide();
    accountsLayout_->removeWidget(chipsBox_);
    chipsBox_->deleteLater();
  }
  // These pointers belong to chips in the old box and would dangle once it is deleted.
  chips_.clear();
  chipsBox_ = new QWidget(accountsHost_);
  accountsLayout_->addWidget(chipsBox_);

  if (plannedAccounts_.empty()) {
    auto* empty = new QHBoxLayout(chipsBox_);
    empty->setContentsMargins(0, 0, 0, 0);
    auto* none = PlainText::label(QStringLiteral("No accounts yet."), chipsBox_);
    setSecondary(none);
    empty->addWidget(none);
    empty->addStretch();
    auto* connectLink = new QPushButton(QStringLiteral("Connect an Account\u2026"), chipsBox_);
    connectLink->setObjectName(QStringLiteral("composer-connect-account"));
    connectLink->setFlat(true);
    connectLink->setAutoDefault(false);
    connectLink->setCursor(Qt::PointingHandCursor);
    QPalette link = connectLink->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    connectLink->setPalette(link);
    connect(connectLink, &QPushButton::clicked, this, [this] {
      if (options_.openSettings) options_.openSettings();
    });
    empty->addWidget(connectLink);
    return;
  }

  auto* flow = new FlowLayout(8, chipsBox_);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const Account& account : plannedAccounts_) {
    // at() throws for an unknown id. It can rely on a plan being there because changed() fills
    // plans_ from this same list of accounts before it calls showChips().
    auto* chip = new AccountChip(account, plans_.at(account.id),
                                 state_.accountIds.contains(account.id), chipsBox_);
    // The id is captured by value, since the account in the loop belongs to a list that a later
    // evaluation replaces while the old chip may still exist.
    connect(chip, &AccountChip::toggled, this, [this, id = account.id](bool on) {
      if (on) {
        state_.accountIds.insert(id);
      } else {
        state_.accountIds.erase(id);
      }
      changed();
    });
    flow->addWidget(chip);
    chips_.push_back(chip);
  }
}

void ComposerView::showWhen() {
  const QSignalBlocker quietApproved(whenApproved_);
  const QSignalBlocker quietLater(later_);
  // An exclusive group refuses to uncheck its checked button. When the state turns to later, the
  // first call therefore does nothing, and checking the other segment in the second call switches
  // both. In the other direction the first call does the whole switch.
  whenApproved_->setChecked(!state_.scheduleLater);
  later_->setChecked(state_.scheduleLater);
  date_->setVisible(state_.scheduleLater);
  // The picker's lower bound is the moment of this evaluation: every change
  // of the state evaluates the window again (changed()), which takes it anew.
  date_->setBound(now());
  // setMoment() would otherwise report the value as the user's own choice. The field is written
  // only when the state's date came from somewhere other than the field, which the comparison with
  // shownDate_ tells.
  const QSignalBlocker quietDate(date_);
  if (state_.date != shownDate_) {
    shownDate_ = state_.date;
    date_->setMoment(state_.date);
  }
}

void ComposerView::showRateNotice() {
  // Both the widget and the remembered check are dropped, so the next notice is built even if it
  // reads the same. The pointer is cleared at once because deleteLater() leaves the old widget
  // alive for a while.
  if (!derived_.rateNotice) {
    if (notice_) notice_->deleteLater();
    notice_.clear();
    noticeCheck_.reset();
    return;
  }
  // A new verdict at another moment reads the same: only what the notice
  // shows rebuilds it.
  auto shown = [](const std::optional<PostRateCheck>& check) {
    return std::tuple(check->level, check->message, check->suggestedTime);
  };
  // Both checks are dereferenced for the comparison. The remembered one is tested here; the
  // state's is not, so derive() may set rateNotice only when the state holds a check.
  if (notice_ && noticeCheck_ && shown(noticeCheck_) == shown(state_.rateCheck)) return;
  // Deleted later, because this can run inside a callback from the notice's own buttons, both of
  // which call changed().
  if (notice_) notice_->deleteLater();
  noticeCheck_ = state_.rateCheck;
  auto* notice = new RateNotice(
      *state_.rateCheck, qs(Composer::kMoveVerb), qs(Composer::kAnywayTitle),
      [this](Timestamp suggested) {
        Composer::moveTo(state_, suggested);
        changed();
      },
      [this] {
        Composer::postAnyway(state_);
        changed();
      },
      this);
  noticeHost_->addWidget(notice);
  notice_ = notice;
}

void ComposerView::showMessages() {
  std::vector<std::string> wanted;
  // The prefixes keep the two kinds apart in the comparison: the text X counts as !X when it is
  // the error and as ~X when it is a blocker, so moving from one kind to the other rebuilds the
  // lines.
  if (state_.error) wanted.push_back("!" + *state_.error);
  for (const std::string& blocker : derived_.tiktokBlockers) wanted.push_back("~" + blocker);
  // Unchanged lines are left in place, which keeps a text selection and avoids scrolling to the
  // same error at each keystroke. importFiles() empties the remembered list to get past this.
  if (wanted == shownMessages_) return;
  shownMessages_ = wanted;
  for (QWidget* line : messages_) line->deleteLater();
  messages_.clear();
  if (state_.error) {
    auto* line = messageLine(QString::fromStdString(*state_.error), "exclamationmark.triangle.fill",
                             DS::Palette::failed.resolve(palette()));
    line->setObjectName(QStringLiteral("composer-error"));
    messages_.push_back(line);
  }
  for (const std::string& blocker : derived_.tiktokBlockers) {
    auto* line = messageLine(QString::fromStdString(blocker), "music.note",
                             DS::Palette::approval.resolve(palette()));
    line->setObjectName(QStringLiteral("composer-tiktok-blocker"));
    messages_.push_back(line);
  }
  for (QWidget* line : messages_) messagesHost_->addWidget(line);
  if (state_.error) {
    // A new error line sits under everything else: it is scrolled into view
    // once it is shown.
    QPointer<QWidget> line(messages_.front());
    QTimer::singleShot(0, this, [this, line] { reveal(line); });
  }
}

void ComposerView::reveal(QWidget* line) {
  if (!line) return;
  // The line is laid out before the content grows to hold it, and the scroll
  // range follows the content a round of layout later: scrolling before both
  // have settled would leave the line under the footer with only its top in
  // view.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Tested again because event handlers have run since the first test. No margin is asked for
  // sideways and 20 points above and below.
  if (line && line->isVisible()) editorScroll_->scrollArea()->ensureWidgetVisible(line, 0, 20);
}

void ComposerView::showFooter() {
  plane_->setVisible(!derived_.awakeIcon);
  awake_->setVisible(derived_.awakeIcon);
  const QString summary = QString::fromStdString(derived_.summary);
  if (summary_->text() != summary) {
    summary_->setText(summary);
    // As wide as its text where there is room, so the info button follows
    // it; narrower, it wraps.
    summary_->setMaximumWidth(
        int(std::ceil(QFontMetricsF(summary_->font()).horizontalAdvance(summary))) + 2);
  }
  info_->setVisible(derived_.anySelected);
  if (popover_) {
    // An open popover follows the state while the window is evaluated. It holds a single label, so
    // looking it up by type is enough; another label added to it would need a name to tell them
    // apart.
    if (auto* label = popover_->findChild<QLabel*>())
      label->setText(QString::fromStdString(Composer::consequence(state_, world())));
  }

  const FooterButtons& buttons = derived_.buttons;
  progress_->setVisible(buttons.progress);
  setTitle(save_, PlainText::title(QString::fromStdString(buttons.saveTitle)));
  save_->setEnabled(buttons.saveEnabled);
  primary_->setVisible(buttons.primaryShown);
  setTitle(primary_, PlainText::title(QString::fromStdString(buttons.primaryTitle)));
  primary_->setEnabled(buttons.primaryEnabled);
  // Each change of these is announced to assistive technology: only real ones.
  const QString help = QString::fromStdString(buttons.primaryHelp);
  if (primary_->accessibleDescription() != help) {
    primary_->setToolTip(help.isEmpty() ? QString() : PlainText::toolTip(help));
    primary_->setAccessibleDescription(help);
  }
}

void ComposerView::showColumn() {
  // Hands the evaluated state to the character counts, media strip, open library popup and
  // previews. The popup gets the selection back because media can also be removed in the strip.
  // Without a source the previews receive an empty optional.
  budgets_->setTargets(Composer::budgetTargets(state_, model_.accounts()));
  strip_->setMedia(state_.mediaIds, Composer::mediaNetworks(state_, model_.accounts()));
  if (picker_) picker_->setSelection(state_.mediaIds);
  std::optional<SwipeItem> source;
  if (state_.request.sourceSwipeId) source = model_.swipe(*state_.request.sourceSwipeId);
  previews_->present(state_, model_.accounts(), plans_, source);
}

// ---- Media ----

MediaLibraryPicker* ComposerView::picker() const {
  return picker_.data();
}

void ComposerView::openLibrary() {
  // One popup at a time: a further request while it is open does nothing.
  if (picker_) return;
  state_.showLibrary = true;
  MediaLibraryPicker::Actions actions;
  actions.toggle = [this](const std::string& id, bool selected) {
    Composer::togglePicked(state_.mediaIds, id, selected);
    changed();
  };
  // The empty library's button closes the popup, then opens the file dialog
  // once the popup is gone.
  actions.importFiles = [this] { QTimer::singleShot(0, this, [this] { openImporter(); }); };
  auto* picker = new MediaLibraryPicker(model_, state_.mediaIds, std::move(actions), this);
  // The flag is tied to the popup's destruction, so it is cleared whichever way the popup goes.
  connect(picker, &QObject::destroyed, this, [this] { state_.showLibrary = false; });
  picker_ = picker;
  picker->adjustSize();
  AddTile* tile = strip_->libraryTile();
  // Asks for a spot 4 points below the tile's lower left corner.
  showOnScreen(picker, tile->mapToGlobal(QPoint(0, tile->height() + 4)));
}

void ComposerView::openImporter() {
  // The file dialog runs its own event loop, in which a second request could arrive. The flag
  // turns that one away, and is cleared once the choice is made, before the files are imported.
  if (state_.importing) return;
  state_.importing = true;
  const QStringList filters = Composer::importFilters();
  std::vector<std::string> paths;
  if (options_.pickFiles) {
    paths = options_.pickFiles(this, filters);
  } else {
    // The dialog only names the files; the core opens and checks them.
    QFileDialog dialog(this, QStringLiteral("Import Images or Videos"), QString(),
                       filters.join(QStringLiteral(";;")));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    openTypedNames(dialog);
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& path : dialog.selectedFiles()) paths.push_back(path.toStdString());
  }
  state_.importing = false;
  // A cancelled dialog names nothing and changes nothing.
  if (!paths.empty()) importFiles(paths);
}

void ComposerView::openTypedNames(QFileDialog& dialog) {
  // Files that the name filters reject stay listed but greyed out instead of being hidden. A
  // dialog without such a model, as a native one may be, is left as it is.
  if (auto* files = dialog.findChild<QFileSystemModel*>()) files->setNameFilterDisables(true);
}

void ComposerView::importFiles(const std::vector<std::string>& paths) {
  AppRuntime* runtime = model_.runtime();
  if (!runtime) return;
  std::shared_ptr<CoreService> service = runtime->service();
  const size_t before = state_.mediaIds.size();
  // The core imports one path at a time through this function. Capturing the service by reference
  // is enough only while the function is not kept after the call; the shared pointer above holds
  // the service until then.
  const bool reload = Composer::importFiles(state_, paths, [&service](const std::string& path) {
    MediaImportParams params;
    params.path = path;
    return service->mediaImport(params, Actor::user);
  });
  if (reload) model_.reloadPosts();
  // A report of refused files is shown anew, even when it reads as the last.
  if (state_.mediaIds.size() - before < paths.size()) shownMessages_.clear();
  changed();
}

void ComposerView::toggleConsequence() {
  // A press while the popover is open closes it. Closing also deletes it, which clears the guarded
  // pointer and the flag in the state.
  if (popover_) {
    popover_->close();
    return;
  }
  state_.showConsequence = true;
  auto* popover = new QFrame(this, Qt::Popup);
  popover->setObjectName(QStringLiteral("composer-consequence-popover"));
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(popover);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* text =
      PlainText::label(QString::fromStdString(Composer::consequence(state_, world())), popover);
  text->setFont(dsMeta());
  text->setWordWrap(true);
  // With word wrap the height depends on the width, so the width is fixed before adjustSize()
  // measures the popover.
  text->setFixedWidth(340);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text);
  connect(popover, &QObject::destroyed, this, [this] { state_.showConsequence = false; });
  popover_ = popover;
  popover->adjustSize();
  const QPoint at = info_->mapToGlobal(QPoint(info_->width() / 2, 0));
  // Centred over the button with a gap of 4. For a button centred at x 500 with its top at y 700,
  // a popover of 372 by 120 starts at x 314 and y 576.
  QRect placed(QPoint(at.x() - popover->width() / 2, at.y() - popover->height() - 4),
               popover->size());
  // Above the button and above the message lines over the footer: it may
  // repeat the error line, and must not cover it. From the lowest line up.
  for (auto line = messages_.rbegin(); line != messages_.rend(); ++line) {
    if (!(*line)->isVisible()) continue;
    const QRect shown((*line)->mapToGlobal(QPoint(0, 0)), (*line)->size());
    // A rectangle's bottom is its last row, so 5 less than the line's top leaves 4 free rows: for
    // a line starting at 650 the popover ends at 645. Going upwards, a move made for one line is
    // tested against the lines above it.
    if (shown.intersects(placed)) placed.moveBottom(shown.top() - 5);
  }
  showOnScreen(popover, placed.topLeft());
}

// ---- Rate check and saving ----

void ComposerView::refreshRateCheck() {
  // Without a runtime the function stays empty and is passed on like that. Otherwise it holds its
  // own share of the service, which stays alive as long as the function does.
  Composer::LimitsCheck check;
  if (AppRuntime* runtime = model_.runtime()) {
    std::shared_ptr<CoreService> service = runtime->service();
    check = [service](const PostsCheckLimitsParams& params) {
      return service->postsCheckLimits(params, Actor::user);
    };
  }
  // The verdict lands in the state, and the evaluation after it shows, replaces or removes the
  // notice.
  Composer::refreshRateCheck(state_, model_.accounts(), check);
  changed();
}

void ComposerView::save(bool approve) {
  AppRuntime* runtime = model_.runtime();
  // A second press during a save is dropped, so one window does not start two saves at once.
  if (!runtime || state_.saving) return;
  // What the approval reports is fixed at the press.
  const auto goesOut = Composer::goesOutAt(state_, now());
  // These are read before the save and the evaluation after it, since both may alter state_ and
  // derived_.
  const bool consent = derived_.tiktokConsent.has_value();
  const bool risk = state_.allowRateRisk;
  const auto id = Composer::save(state_, model_.accounts(), *runtime->service());
  changed();
  // Without an id the window stays open, and the evaluation just made has already shown what the
  // save left in the state, such as an error.
  if (!id) return;
  model_.setSelectedPostIds({*id});
  if (!approve) {
    model_.reloadPosts();
    model_.reloadResearch();
    model_.showToast(std::string(Composer::kSavedToast), false);
    accept();
    return;
  }
  ApprovalsApproveParams params;
  params.postIds = {*id};
  // Set only when the user had accepted the rate risk at the press; otherwise the parameter keeps
  // its default.
  if (risk) params.allowRateRisk = true;
  // The answer may come after the window is gone. The toast therefore uses the model alone, and
  // the closing callback goes through a guarded pointer. The model itself must outlive the
  // request.
  AppModel* model = &model_;
  QPointer<ComposerView> self(this);
  model_.approveSaved(
      params,
      [model, goesOut, consent](const ApprovalsApproveResult* approved, const std::string* error) {
        // Exactly one of the two is expected: a null result means failure, and the error is then
        // dereferenced without a test.
        const Composer::ToastText toast = approved
                                              ? Composer::approvalToast(*approved, goesOut, consent)
                                              : Composer::approvalFailedToast(*error);
        model->showToast(toast.message, toast.isError);
      },
      [self] {
        if (self) self->accept();
      });
}

// ---- Events ----

void ComposerView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Loading happens on the first show only. Hiding the window and showing it again keeps what the
  // user has entered.
  if (shown_) return;
  shown_ = true;
  Composer::load(state_, model_.accounts(), now());
  {
    // The text comes from the state, so its textChanged is blocked; the changed() below then
    // evaluates once, with state and box already in agreement.
    const QSignalBlocker quiet(text_);
    TypedText::set(*text_, state_.text);
    text_->moveCursor(QTextCursor::End);
  }
  changed();
  text_->setFocus(Qt::OtherFocusReason);
  // The window manager may hand the focus elsewhere as the window appears.
  QPointer<QPlainTextEdit> box(text_);
  QTimer::singleShot(200, this, [box] {
    if (box) box->setFocus(Qt::OtherFocusReason);
  });
  // Started without looking at the key, because evaluations before the first show remembered it
  // without starting the timer. If the evaluation above has started it already, this only begins
  // the wait again.
  rateTimer_->start();
}

void ComposerView::done(int result) {
  // Closing during the pause makes no check.
  rateTimer_->stop();
  if (popover_) popover_->close();
  if (picker_) picker_->close();
  // Accepting and rejecting both end here, so the clean-up above stands in one place. It comes
  // first because the base class hides the window.
  QDialog::done(result);
}

bool ComposerView::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event goes on to the base class, so the box still handles its own focus. The
  // state is set before the repaint because the frame reads the flag by reference. Moving to
  // another window counts as losing the focus too.
  if (watched == text_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    state_.textFocused = event->type() == QEvent::FocusIn;
    textFrame_->update();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace larkwell
