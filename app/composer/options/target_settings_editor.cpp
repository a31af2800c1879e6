/*
 * Shows one account's posting options for its network as a collapsible editor and writes each
 * change straight back through the get and set functions in inputs_. Data runs in a loop: a
 * control calls a write function, which calls the holder's setter and then refresh(), and
 * refresh() reads everything again into one Snapshot and shows it. refresh() compares a key of the
 * controls that should exist with the last one; a new key rebuilds the fields, the same key just
 * runs the stored updaters. Text controls are kept by key across rebuilds, so the one being typed
 * in survives with its focus and cursor. The functions that show values block the controls'
 * signals, because a write from inside an updater would start the loop again.
 */
#include "app/composer/options/target_settings_editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>

#include "app/ui/accessibility.h"
#include "app/ui/components.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"
#include "app/ui/typed_text.h"
#include "core/rules/network_catalog.h"
#include "core/rules/publish_rules.h"
#include "core/rules/tiktok_post_rules.h"

namespace larkwell {

using namespace TargetEditing;

namespace {

// Takes the length from the view, so the text needs no terminating zero. The bytes are read as
// UTF-8, and str() gives UTF-8 back, so text makes the round trip unchanged.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string str(const QString& text) {
  return text.toStdString();
}

// The neutral colour is worked out from the widget's palette at the moment of the call and then
// stored in it as a fixed colour. Call it after other palette changes, not before.
void setSecondary(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, DS::Palette::neutral(palette));
  widget->setPalette(palette);
}

void setColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

// With `secondary` false the text keeps its normal colour, for callers that set their own colour
// afterwards, as glyphLabel() does.
QLabel* caption(const QString& text, QWidget* parent, bool secondary = true) {
  QLabel* label = PlainText::label(text, parent);
  label->setFont(dsCaption());
  label->setWordWrap(true);
  if (secondary) setSecondary(label);
  return label;
}

QLabel* heading(const QString& text, QWidget* parent) {
  QLabel* label = PlainText::label(text, parent);
  QFont font = textStyle(TextStyle::subheadline);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  // The role and name let a screen reader move between the sections by heading; the font alone
  // carries no such meaning.
  setAccessibleRole(label, QAccessible::Heading);
  label->setAccessibleName(text);
  return label;
}

// Draws at 28 in a 32 by 32 pixmap, centred on (16, 16), which leaves 2 pixels free on each side
// for soft edges. The buttons show it at 12 or 14, so it is scaled down, not up. The painter must
// end before the pixmap is handed on, because a pixmap should not be copied while it is being
// painted.
QIcon glyphIcon(const char* glyph, const QColor& color) {
  QPixmap pixmap(QSize(32, 32));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintGlyph(painter, glyph, QPointF(16, 16), 28, color);
  painter.end();
  return QIcon(pixmap);
}

// A glyph and a text in one colour, the glyph on the first line.
QWidget* glyphLabel(const QString& text, const char* glyph, const QColor& color, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The glyph is as tall as one line of the caption font. Together with the top alignment this
  // keeps it beside the first line when the text wraps to several.
  const double size = QFontMetricsF(dsCaption()).height();
  row->addWidget(new GlyphIcon(glyph, size, ComponentColor::fixed(color), line), 0, Qt::AlignTop);
  QLabel* label = caption(text, line, false);
  setColor(label, color);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(label, 1);
  line->setAccessibleName(text);
  return line;
}

// The layout is installed on `host`, so `host` must not have a layout yet, and widgets added to
// the row become children of `host`.
QHBoxLayout* bareRow(QWidget* host, int spacing = 6) {
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

QToolButton* iconButton(const char* glyph, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(glyphIcon(glyph, DS::Palette::neutral(parent->palette())));
  button->setIconSize(QSize(14, 14));
  // The button shows no text, so its name has to reach the user in two other ways: as the
  // accessible name and as the tooltip.
  button->setAccessibleName(name);
  button->setToolTip(name);
  return button;
}

QPushButton* addButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(PlainText::title(title), parent);
  button->setFlat(true);
  // Inside a dialog a push button is an auto default button, and Enter in a text field could then
  // press it. The other push buttons in this editor switch this off too.
  button->setAutoDefault(false);
  button->setIcon(glyphIcon("plus", parent->palette().color(QPalette::Link)));
  button->setIconSize(QSize(12, 12));
  button->setFont(dsMeta());
  button->setCursor(Qt::PointingHandCursor);
  QPalette link = button->palette();
  // The link colour is copied into the role that button text is drawn with, so the title matches
  // the plus glyph, which is painted in the link colour above.
  link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
  button->setPalette(link);
  button->setAccessibleName(title);
  return button;
}

// Shows `text` in the field. The field whose own edit is being written is
// left alone, so what is typed is not rewritten under the cursor (a comma
// list is cleaned when the field is left).
void showText(QLineEdit* field, const QString& text, const QWidget* writing = nullptr) {
  // Equal text returns early because setText() would drop the selection and the undo history even
  // when nothing changes.
  if (field->text() == text || field == writing) return;
  const int cursor = field->cursorPosition();
  const QSignalBlocker quiet(field);
  field->setText(text);
  // setText() moves the cursor to the end, so the old position is put back, cut to the new length.
  // With the cursor at 8 and a new text of 5 characters it lands at 5.
  field->setCursorPosition(std::min<int>(cursor, int(text.size())));
}

// A text box that grows with its text from one line to five, then scrolls.
class GrowingText final : public QPlainTextEdit {
 public:
  explicit GrowingText(QWidget* parent) : QPlainTextEdit(parent) {
    // Without this the Tab key would type a tab character and keyboard users could not leave the
    // box.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
    fit();
  }

 protected:
  // A new width wraps the text differently, so the line count, and with it the height, has to be
  // worked out again after the base class has laid the text out.
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    fit();
  }

 private:
  void fit() {
    int lines = 0;
    // Counts lines as shown, not paragraphs: a paragraph that wraps to three lines and a short one
    // after it make four. A block that is not laid out yet reports no lines and counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Past five lines the box scrolls; below, it shows every line.
    setVerticalScrollBarPolicy(lines > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The scroll bar policy above needs the real count, so the count is cut to the range only
    // here. Seven lines give a box of five with a scroll bar.
    lines = std::clamp(lines, 1, 5);
    const QMargins margins = contentsMargins();
    // Text height plus the document's own margin at top and bottom, rounded up so the last line is
    // not clipped, then the widget's margins and 2 pixels more. For a line spacing of 15.5, two
    // lines, a document margin of 4 and no widget margins: 31 + 8 = 39, and 41 with the last 2.
    const int height = int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines +
                                     document()->documentMargin() * 2)) +
                       margins.top() + margins.bottom() + 2;
    // Setting the height causes a resize event, which calls fit() again. The comparison ends that
    // loop: the second pass finds the height already right.
    if (height != this->height()) setFixedHeight(height);
  }
};

// The header: clicking anywhere on it opens or closes a collapsible editor.
class HeaderRow final : public QWidget {
 public:
  HeaderRow(std::function<void()> clicked, QWidget* parent)
      : QWidget(parent), clicked_(std::move(clicked)) {}
  // refresh() clears this for a layout that is always open, where a click has nothing to open or
  // close.
  bool clickable = true;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release, and only if the pointer is still over the row, so a press can be cancelled
    // by dragging away. The arrow button handles its own mouse events, so a click on it does not
    // arrive here as well and toggle twice.
    if (clickable && event->button() == Qt::LeftButton && rect().contains(event->pos())) clicked_();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> clicked_;
};

}  // namespace

// Builds the parts that stay for the life of the editor: the header and an empty host for the
// fields. What depends on the options is left to refresh() at the end.
TargetSettingsEditor::TargetSettingsEditor(AppModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent), model_(model), inputs_(std::move(inputs)) {
  const Network network = inputs_.account.network;
  setObjectName(QStringLiteral("target-settings-%1").arg(qs(inputs_.account.id)));
  setAccessibleName(QStringLiteral("%1 options").arg(qs(NetworkCatalog::displayName(network))));
  setAccessibleRole(this, QAccessible::Grouping);
  {
    // Without a TikTok binding the state of the disclosure box has no other home than disclose_,
    // so it starts on when a stored option already needs it. An option that was not set compares
    // unequal to true and counts as off.
    const TargetOptions options = inputs_.options.get();
    disclose_ = options.promotesOwnBrand == true || options.paidPartnership == true;
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new HeaderRow([this] { setExpanded(!expanded_); }, this);
  // header_ has to stay a HeaderRow: refresh() casts it back without a check to set `clickable`.
  header_ = header;
  header_->setObjectName(QStringLiteral("target-settings-header"));
  auto* row = bareRow(header_, 6);
  chevron_ = new QToolButton(header_);
  chevron_->setObjectName(QStringLiteral("target-settings-disclosure"));
  chevron_->setAutoRaise(true);
  chevron_->setCheckable(true);
  chevron_->setArrowType(Qt::RightArrow);
  chevron_->setIconSize(QSize(10, 10));
  chevron_->setAccessibleName(
      QStringLiteral("Show %1 options").arg(qs(NetworkCatalog::displayName(network))));
  // The state change, not the click: assistive technology toggles without one.
  connect(chevron_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
  row->addWidget(chevron_);
  row->addWidget(new NetworkBadge(network, 16, header_));
  auto* name = PlainText::label(qs(NetworkCatalog::displayName(network)), header_);
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  row->addWidget(name);
  summary_ = PlainText::label(QString(), header_);
  summary_->setObjectName(QStringLiteral("target-settings-summary"));
  setSecondary(summary_);
  // The ignored width keeps a long summary from widening the whole editor. It takes the room left
  // over in the row, with 40 pixels as the floor.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  summary_->setMinimumWidth(40);
  row->addWidget(summary_, 1);
  tag_ = new Tag(qs(kAudienceTag), DS::Palette::approval,
                 "person.crop.circle.badge.exclamationmark", header_);
  tag_->setObjectName(QStringLiteral("target-settings-audience-tag"));
  row->addWidget(tag_);
  column->addWidget(header_);

  // fields_ is replaced on each rebuild, but this host stays. Opening and closing the editor shows
  // or hides the host, so fields built while closed are ready when it opens.
  auto* host = new QWidget(this);
  host->setObjectName(QStringLiteral("target-settings-fields"));
  fieldsHost_ = new QVBoxLayout(host);
  fieldsHost_->setContentsMargins(0, 6, 0, 0);
  fieldsHost_->setSpacing(0);
  column->addWidget(host);
  // Must come last, because refresh() uses the summary, the tag, the arrow and the host's layout
  // without checking that they exist.
  refresh();
}

// The base class deletes the child controls only after this class's members are gone. Cutting the
// connections of all descendants here keeps a late signal from reaching those members; old fields
// that still wait for deletion are children of the host, so they are covered too.
TargetSettingsEditor::~TargetSettingsEditor() {
  // The controls outlive this part of the editor: a field that loses the
  // focus as the window goes must not call it.
  for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
}

// May be called while a setter runs inside one of the write functions, since a holder can answer a
// change with new inputs. The badge, the name and the object name are set in the constructor
// alone, so the new inputs are expected to be for the same account.
void TargetSettingsEditor::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  refresh();
}

// Both the header row and the arrow end up here. refresh() then sets the arrow to match with its
// signals blocked, so the two stay in step without calling each other.
void TargetSettingsEditor::setExpanded(bool expanded) {
  expanded_ = expanded;
  refresh();
}

QString TargetSettingsEditor::summaryText() const {
  return summary_->text();
}

bool TargetSettingsEditor::showsAudienceTag() const {
  // Asks for the tag's own hidden flag, not whether it is on screen, so the answer also holds
  // while the editor or its window is not shown.
  return !tag_->isHidden();
}

void TargetSettingsEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const Snapshot now = snapshot();
  // Opens the editor when it comes on screen and an audience still has to be chosen. It is checked
  // on showing, not in refresh(), so a user who closes the editor by hand is not overruled by the
  // next change.
  if (!expanded_ && needsAudience(inputs_.account.network, now.options)) setExpanded(true);
}

// Reads all inputs at one point, so the layout, the key and the updaters of one refresh work from
// the same values. The counts are derived from the media found here and need no separate source.
TargetSettingsEditor::Snapshot TargetSettingsEditor::snapshot() const {
  Snapshot now;
  now.options = inputs_.options.get();
  now.comments = inputs_.comments.get();
  // Without a binding the sheet stays as a default Snapshot makes it. Code that has to tell the
  // two cases apart asks inputs_.tiktok, not the sheet.
  if (inputs_.tiktok) now.sheet = inputs_.tiktok->get();
  now.media = postMedia(inputs_.mediaIds, model_.media());
  now.counts = countMedia(now.media);
  return now;
}

void TargetSettingsEditor::refresh() {
  const Snapshot now = snapshot();
  const Network network = inputs_.account.network;
  // Has to be set before structureOf() and rebuild() are called, as both read layout_ and do not
  // work it out themselves.
  layout_ = TargetEditing::layout(network, now.options, now.counts, inputs_.tiktok.has_value());

  PlainText::setText(*summary_, qs(summary(network, now.options, now.comments)));
  summary_->setAccessibleName(summary_->text());
  tag_->setVisible(needsAudience(network, now.options));
  chevron_->setVisible(!layout_.alwaysOpen);
  static_cast<HeaderRow*>(header_)->clickable = !layout_.alwaysOpen;
  {
    // Without the blocker setChecked() would emit toggled, which calls setExpanded() and so
    // refresh() again from within this one.
    const QSignalBlocker quiet(chevron_);
    chevron_->setChecked(expanded_);
    chevron_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
  }
  const bool open = layout_.alwaysOpen || expanded_;
  fieldsHost_->parentWidget()->setVisible(open);

  const std::string structure = structureOf(now);
  // On the first call there are no fields, so they are built whatever the key says. Later an equal
  // key means that the same controls are wanted and just their values may differ.
  if (!fields_ || structure != structure_) {
    structure_ = structure;
    rebuild(now);
    return;
  }
  // An updater must not write options or call refresh(): a rebuild clears updaters_, and this loop
  // is still walking it.
  for (const auto& update : updaters_) update(now);
}

// Everything that decides which controls exist; values typed into them do
// not, so typing never rebuilds the field under the cursor.
std::string TargetSettingsEditor::structureOf(const Snapshot& now) const {
  const Layout& l = layout_;
  // One string holds all that the build functions branch on. The poll adds its number of answers,
  // or -1 when there is none, so an empty poll and no poll give different keys. Adding a third
  // answer turns 2 into 3 and so brings a rebuild, while typing in an answer leaves the key alone.
  std::string key = fmt::format("{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}|{}|{}|", l.replies, l.optionBlock,
                                l.postType, l.fit, l.padding, l.title, l.link, l.altTexts,
                                l.coverFrame, l.coverImage, l.poll, l.replyControl, l.madeWithAi,
                                l.paidPartnership, int(l.group), now.comments.size(),
                                now.options.poll ? int64_t(now.options.poll->options.size()) : -1);
  for (const AltTextField& field : altTextFields(now.media))
    key += fmt::format("{}:{};", field.position, field.label);
  // The cover picker stores positions in this list, not ids. An image that is added, removed or
  // renamed must therefore change the key, or the entries would no longer fit the library.
  if (l.coverImage)
    for (const MediaItem& item : coverChoices(model_.media()))
      key += fmt::format("{}={};", item.id, item.filename);
  // These are the same functions that the network's own build function calls, so the key and the
  // controls follow one rule. A new condition in a build function needs its result in this key as
  // well.
  const XFields x = xFields(now.options);
  const InstagramFields instagram = instagramFields(now.options, now.media);
  key += fmt::format("|{}{}{}{}{}{}{}{}{}", x.article, x.community, x.longPost,
                     instagram.collaborators, instagram.reel, threadsSpoiler(now.counts),
                     facebookBackground(now.options, now.counts), now.options.fit.has_value(),
                     int(now.options.fit.value_or(FitMode::auto_)));
  if (l.group == NetworkGroup::tiktok) {
    // Much of the TikTok part is plain text that is set once and has no updater, such as the
    // error, the duration line and the suggestion. Their full text goes into the key, so a new
    // wording brings a rebuild.
    const TikTokFieldsState t = tiktokFields(now.options, now.sheet, disclose_, now.media,
                                             inputs_.account.handle, bool(inputs_.onRetryTikTok));
    key += fmt::format("|{}{}{}{}{}{}|{}|{}|{}|{}|", int(t.postMode), int(t.creatorRow), t.error,
                       t.retry, t.postingAs, t.choices, t.cannotPost.value_or(""),
                       t.durationLine.value_or(""), t.audienceEnabled, t.suggestion.value_or(""));
    for (const TikTokChoice& c : t.audiences)
      key += fmt::format("{}{}{};", int(c.audience), c.label, c.selectable);
    // The checked state is left out on purpose of the key: an updater in addTikTokFields() shows
    // it. A changed label or a box that becomes enabled or disabled does rebuild.
    for (const TikTokCheckbox& c : t.interactions) key += fmt::format("{}{};", c.label, c.enabled);
    // The disclosure box and the two brand boxes have no updater, so their state is in the key,
    // and ticking one builds them anew with the right marks.
    key += fmt::format("|{}{}{}{}|{}{}", t.disclose, t.ownBrand, t.branded,
                       t.labelNote.value_or(""), t.music, t.coverPhotos);
  }
  return key;
}

// Replaces all fields with ones that fit layout_ and `now`. The text controls first move to
// spareTexts_; the build functions take back those they still need through takeText(), and the
// rest go away with their old parent.
void TargetSettingsEditor::rebuild(const Snapshot& now) {
  updaters_.clear();
  spareTexts_ = std::move(texts_);
  texts_.clear();
  // The control being typed in moves into the new fields. Moving a widget
  // takes its focus (and a line's selection) away; both are given back.
  QPointer<QWidget> focused = QApplication::focusWidget();
  // True if the focus is on or inside one of the kept text controls. Focus elsewhere, in another
  // window's field for example, is left alone.
  bool ours = false;
  for (const auto& [key, text] : spareTexts_)
    ours = ours || (focused && (text.control == focused || text.control->isAncestorOf(focused)));
  // Just a line edit needs its cursor and selection noted. For the multi-line box `line` is null,
  // and giving back the focus is enough.
  auto* line = ours ? qobject_cast<QLineEdit*>(focused.data()) : nullptr;
  const int cursor = line ? line->cursorPosition() : 0;
  const int selectionStart = line ? line->selectionStart() : -1;
  const int selectionLength = line ? line->selectionLength() : 0;
  // Taking the focus away makes a line edit emit editingFinished, whose handler would write the
  // stored text over what is being typed. The flag holds those handlers back until the move is
  // over.
  moving_ = true;
  if (ours) focused->clearFocus();

  // Later: this may run inside one of the old controls' own signals.
  if (fields_) {
    // Hidden and taken out of the layout at once, so old and new fields are not on screen together
    // while the old ones wait for the event loop to delete them.
    fields_->hide();
    fieldsHost_->removeWidget(fields_);
    fields_->deleteLater();
  }
  // Set before the build functions run, since they create their widgets with fields_ as the
  // parent.
  fields_ = new QWidget(fieldsHost_->parentWidget());
  auto* column = new QVBoxLayout(fields_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (layout_.replies) addReplies(column, now);
  if (layout_.optionBlock) addOptionBlock(column, now);
  fieldsHost_->addWidget(fields_);
  fields_->show();
  // The ones not wanted any more go with the old fields.
  spareTexts_.clear();

  // The focused control may have no place in the new fields, as when its poll answer was removed.
  // It then goes with the old ones and must not get the focus back.
  bool kept = false;
  for (const auto& [key, text] : texts_)
    kept = kept || (focused && (text.control == focused || text.control->isAncestorOf(focused)));
  if (ours && kept) {
    // The focus comes first and the selection after it. With this reason Qt does not select the
    // whole text, as it would for the Tab key.
    focused->setFocus(Qt::OtherFocusReason);
    if (line && selectionLength > 0) {
      // The cursor stays at the end it was at.
      if (cursor == selectionStart) {
        // A negative length selects backwards. With characters 1 to 4 selected and the cursor at
        // 1, this starts at 4 and goes back 3, so the cursor is at 1 again and Shift with an arrow
        // key goes on from the right end.
        line->setSelection(selectionStart + selectionLength, -selectionLength);
      } else {
        line->setSelection(selectionStart, selectionLength);
      }
    } else if (line) {
      line->setCursorPosition(cursor);
    }
  }
  moving_ = false;
}

// Gives back the control kept under `key`, or null if there is none and the caller must build one.
// Callers cast the result without a check, so a key must stand for the same type of control each
// time; the prefixes "field:", "reply:" and "answer:" see to that. The control still has its old
// parent until the caller adds it to a layout.
QWidget* TargetSettingsEditor::takeText(const QString& key) {
  const auto spare = spareTexts_.find(key);
  if (spare == spareTexts_.end()) return nullptr;
  TextControl text = std::move(spare->second);
  spareTexts_.erase(spare);
  QWidget* control = text.control;
  // It shows the values of this moment, as a new control would.
  text.update(snapshot());
  // The updater is copied into the list before `text` is moved into the map; in the other order an
  // empty function would be stored.
  updaters_.push_back(text.update);
  texts_.emplace(key, std::move(text));
  return control;
}

// Registers a new text control for updates and for reuse in the next rebuild. The key has to be
// unique within one build. The updater is stored twice because updaters_ is emptied on each
// rebuild, while the copy in texts_ travels with the control.
void TargetSettingsEditor::keepText(const QString& key, QWidget* control,
                                    std::function<void(const Snapshot&)> update) {
  updaters_.push_back(update);
  texts_.emplace(key, TextControl{control, std::move(update)});
}

// ---- Writes ----

// The setter is copied first: the holder may hand the editor new bindings
// while it runs.
void TargetSettingsEditor::writeOptions(TargetOptions options, const QWidget* source) {
  const auto set = inputs_.options.set;
  // Names the control whose edit is being stored, so its updater leaves the text under the cursor
  // alone. Writes that come from buttons and boxes pass no source, and then each text field is
  // brought up to date. It must stay set through refresh(), also when that rebuilds.
  writing_ = source;
  set(std::move(options));
  // Shows what the holder really stored, which can differ from what was passed in, and also covers
  // a holder that does not answer with new inputs.
  refresh();
  writing_ = nullptr;
}

// The same steps as writeOptions(), for the list of replies.
void TargetSettingsEditor::writeComments(std::vector<std::string> comments, const QWidget* source) {
  const auto set = inputs_.comments.set;
  writing_ = source;
  set(std::move(comments));
  refresh();
  writing_ = nullptr;
}

// Without a TikTok binding there is nowhere to store the sheet, so nothing is written and the
// editor is just shown again.
void TargetSettingsEditor::writeSheet(TikTokSheet sheet) {
  if (inputs_.tiktok) {
    const auto set = inputs_.tiktok->set;
    set(std::move(sheet));
  }
  refresh();
}

// ---- Control builders ----

QWidget* TargetSettingsEditor::textField(const QString& label, TextRead read, TextWrite write) {
  // The label over the field, so a filled field still says what it holds.
  auto* box = new QWidget(fields_);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  // The caption names the field as its buddy: Qt reads "&" in it as a mnemonic.
  QLabel* title = caption(PlainText::title(label), box);
  stack->addWidget(title);
  // The label is the field's identity across rebuilds. A kept field goes on using the `read` and
  // `write` it was first built with, so within one editor a label must keep meaning the same
  // value.
  const QString key = QStringLiteral("field:") + label;
  auto* field = static_cast<QLineEdit*>(takeText(key));
  if (!field) {
    field = new QLineEdit(box);
    field->setAccessibleName(label);
    field->setText(qs(read(inputs_.options.get())));
    // textEdited reports typing and not setText(), so showing a value does not write it back. The
    // options are read anew at each keystroke; a copy from the time of the build would undo
    // changes made since in other controls.
    connect(field, &QLineEdit::textEdited, this, [this, field, write](const QString& text) {
      writeOptions(write(inputs_.options.get(), str(text)), field);
    });
    // Leaving the field shows what was stored (a cleaned list, a kept blank).
    connect(field, &QLineEdit::editingFinished, this, [this, field, read] {
      if (!moving_) showText(field, qs(read(inputs_.options.get())));
    });
    keepText(key, field, [this, field, read](const Snapshot& now) {
      showText(field, qs(read(now.options)), writing_);
    });
  }
  // Done outside the branch above because the caption is new on each build, even when the field is
  // a kept one.
  title->setBuddy(field);
  stack->addWidget(field);
  return box;
}

// For plain text options: reads and writes through a pointer to the member, and shows a missing
// value as an empty field.
QWidget* TargetSettingsEditor::textField(const QString& label,
                                         std::optional<std::string> TargetOptions::*field) {
  return textField(
      label, [field](const TargetOptions& o) { return (o.*field).value_or(std::string()); },
      [field](TargetOptions o, const std::string& text) {
        return withText(std::move(o), field, text);
      });
}

// The box gets its state before the signal is connected, so building it writes nothing. Later
// updates block the signal for the same reason.
QWidget* TargetSettingsEditor::toggle(const QString& label,
                                      std::function<bool(const TargetOptions&)> read,
                                      std::function<TargetOptions(TargetOptions, bool)> write,
                                      const QString& objectName) {
  auto* box = new QCheckBox(PlainText::title(label), fields_);
  box->setAccessibleName(label);
  if (!objectName.isEmpty()) box->setObjectName(objectName);
  box->setChecked(read(inputs_.options.get()));
  connect(box, &QCheckBox::toggled, this,
          [this, write](bool on) { writeOptions(write(inputs_.options.get(), on)); });
  updaters_.push_back([box, read](const Snapshot& now) {
    const QSignalBlocker quiet(box);
    box->setChecked(read(now.options));
  });
  return box;
}

// The same fallback goes into both the read and the write, so the two agree on how an unset option
// is treated. It is per option: sharing a Reel to the grid passes true, the other flags pass
// false.
QWidget* TargetSettingsEditor::flag(const QString& label, std::optional<bool> TargetOptions::*field,
                                    bool fallback) {
  return toggle(
      label, [field, fallback](const TargetOptions& o) { return shown(o.*field, fallback); },
      [field, fallback](TargetOptions o, bool on) {
        return withValue(std::move(o), field, on, fallback);
      });
}

// A labelled drop-down for an option that can be expressed as an int. Callers turn enum values
// into ints and back, and use -1 for an entry that means no value.
QWidget* TargetSettingsEditor::picker(const QString& label, std::vector<Choice> choices,
                                      std::function<int(const TargetOptions&)> read,
                                      std::function<TargetOptions(TargetOptions, int)> write,
                                      const QString& objectName) {
  auto* host = new QWidget(fields_);
  auto* row = bareRow(host, 8);
  auto* title = PlainText::label(label, host);
  row->addWidget(title);
  auto* combo = new QComboBox(host);
  combo->setAccessibleName(label);
  if (!objectName.isEmpty()) combo->setObjectName(objectName);
  title->setBuddy(combo);
  // A model of its own, rather than plain combo entries, allows single choices to be shown but not
  // picked. It belongs to the combo and is deleted with it.
  auto* items = new QStandardItemModel(combo);
  for (const Choice& choice : choices) {
    auto* item = new QStandardItem(choice.label);
    item->setData(choice.value, Qt::UserRole);
    if (!choice.enabled)
      item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    items->appendRow(item);
  }
  combo->setModel(items);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto show = [combo](int value) {
    // findData() gives -1 for a value that is not in the list, and index -1 leaves the combo
    // without a current entry. The stored option is not changed by this.
    const QSignalBlocker quiet(combo);
    // A stored value without a choice (a poll of 30 minutes) shows none.
    combo->setCurrentIndex(combo->findData(value, Qt::UserRole));
  };
  show(read(inputs_.options.get()));
  // `activated` is emitted for a choice made by the user and not for setCurrentIndex(), so showing
  // a value cannot write one.
  connect(combo, &QComboBox::activated, this, [this, combo, write](int index) {
    writeOptions(write(inputs_.options.get(), combo->itemData(index, Qt::UserRole).toInt()));
  });
  updaters_.push_back([show, read](const Snapshot& now) { show(read(now.options)); });
  row->addWidget(combo);
  row->addStretch();
  return host;
}

// Does the same job as picker(), with the choices side by side as buttons. All choices here can be
// picked: the `enabled` of a Choice is not looked at.
QWidget* TargetSettingsEditor::segmented(const QString& label, std::vector<Choice> choices,
                                         std::function<int(const TargetOptions&)> read,
                                         std::function<TargetOptions(TargetOptions, int)> write) {
  auto* host = new QWidget(fields_);
  auto* row = bareRow(host, 8);
  row->addWidget(PlainText::label(label, host));
  auto* segments = new QWidget(host);
  segments->setAccessibleName(label);
  setAccessibleRole(segments, QAccessible::Grouping);
  auto* buttons = bareRow(segments, 0);
  // A button group is exclusive by default, so checking one segment unchecks the others.
  auto* group = new QButtonGroup(segments);
  std::vector<std::pair<QPushButton*, int>> all;
  for (const Choice& choice : choices) {
    auto* button = new QPushButton(PlainText::title(choice.label), segments);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setAccessibleName(choice.label);
    // Set from the width of the label plus 24 pixels, so that a narrow row does not cut the text
    // off.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(choice.label) + 24);
    group->addButton(button);
    buttons->addWidget(button);
    const int value = choice.value;
    connect(button, &QPushButton::toggled, this, [this, write, value](bool on) {
      // A switch toggles two buttons, the new one on and the former one off. Writing for the one
      // that goes on gives one write per switch.
      if (on) writeOptions(write(inputs_.options.get(), value));
    });
    all.emplace_back(button, value);
  }
  auto show = [all](int value) {
    for (const auto& [button, v] : all) {
      const QSignalBlocker quiet(button);
      // Qt does not let the checked button of an exclusive group be unchecked directly; the mark
      // moves when the matching button is checked. The former button may then emit toggled(false),
      // which the handler above ignores.
      button->setChecked(v == value);
    }
  };
  show(read(inputs_.options.get()));
  updaters_.push_back([show, read](const Snapshot& now) { show(read(now.options)); });
  row->addWidget(segments);
  row->addStretch();
  return host;
}

// ---- Replies and first comments ----

void TargetSettingsEditor::addReplies(QVBoxLayout* into, const Snapshot& now) {
  // Builds one row for each stored reply and a button to add another. Adding or removing changes
  // the count in the key, so the rows are built again rather than patched.
  const Network network = inputs_.account.network;
  auto* box = new QWidget(fields_);
  box->setObjectName(QStringLiteral("target-settings-replies"));
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(heading(qs(repliesHeading(network)), box));
  for (size_t i = 0; i < now.comments.size(); ++i) {
    auto* row = new QWidget(box);
    auto* line = bareRow(row, 6);
    // Rows count from 1 for the reader while the stored list counts from 0: the reply at index 0
    // is shown as 1 and kept under "reply:0".
    auto* number = PlainText::label(QString::number(i + 1), row);
    number->setFont(dsCaption());
    number->setFixedWidth(14);
    number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setSecondary(number);
    line->addWidget(number, 0, Qt::AlignTop);
    // The key follows the position, not the text. If the first of three replies is removed, the
    // boxes "reply:0" and "reply:1" are kept and their updaters put the former second and third
    // texts into them; the box "reply:2" goes.
    const QString key = QStringLiteral("reply:%1").arg(i);
    auto* text = static_cast<GrowingText*>(takeText(key));
    if (!text) {
      text = new GrowingText(row);
      const QString placeholder = qs(replyPlaceholder(network, i + 1));
      text->setPlaceholderText(placeholder);
      text->setAccessibleName(placeholder);
      // The box is a scroll area with widgets of its own inside. Assistive technology can land on
      // those too, so they carry the same name.
      text->viewport()->setAccessibleName(placeholder);
      text->verticalScrollBar()->setAccessibleName(placeholder);
      TypedText::set(*text, now.comments[i]);
      // textChanged also fires when code sets the text, unlike textEdited of a line edit. That is
      // why the first text is set before this connection and the updater below blocks the signals.
      connect(text, &QPlainTextEdit::textChanged, this, [this, text, i] {
        writeComments(withReplyText(inputs_.comments.get(), i, TypedText::utf8(*text)), text);
      });
      keepText(key, text, [this, text, i](const Snapshot& s) {
        // A position past the end of the list is shown as empty rather than read out of range.
        const QString wanted = i < s.comments.size() ? qs(s.comments[i]) : QString();
        if (text == writing_ || TypedText::text(*text) == wanted) return;
        const QSignalBlocker quiet(text);
        TypedText::set(*text, wanted);
      });
    }
    line->addWidget(text, 1);
    auto* remove = iconButton("xmark.circle", qs(removeReplyLabel(network, i + 1)), row);
    connect(remove, &QToolButton::clicked, this,
            [this, i] { writeComments(withReplyRemoved(inputs_.comments.get(), i)); });
    line->addWidget(remove, 0, Qt::AlignTop);
    stack->addWidget(row);
  }
  auto* add = addButton(qs(addReplyTitle(network)), box);
  add->setObjectName(QStringLiteral("target-settings-add-reply"));
  add->setEnabled(canAddReply(now.comments));
  connect(add, &QPushButton::clicked, this,
          [this] { writeComments(withReplyAdded(inputs_.comments.get())); });
  auto* addRow = new QHBoxLayout();
  addRow->addWidget(add);
  addRow->addStretch();
  stack->addLayout(addRow);
  into->addWidget(box);
}

// ---- The option block ----

void TargetSettingsEditor::addOptionBlock(QVBoxLayout* into, const Snapshot& now) {
  // The order of the calls here is the order on screen: post type, fields shared by several
  // networks, poll, reply control, the network's own fields, then the two label flags.
  const Network network = inputs_.account.network;
  auto* block = new QWidget(fields_);
  block->setObjectName(QStringLiteral("target-settings-options"));
  auto* stack = new QVBoxLayout(block);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  into->addWidget(block);
  stack->addWidget(heading(qs(settingsHeading(network)), block));

  if (layout_.postType) {
    // The choices come from the publishing rules of this network, so this code holds no list of
    // its own.
    std::vector<Choice> choices;
    for (PostType type : PublishRules::postTypes(network))
      choices.push_back({qs(postTypeLabel(type)), int(type)});
    stack->addWidget(segmented(
        QStringLiteral("Post type"), choices,
        [](const TargetOptions& o) { return int(shown(o.postType, PostType::post)); },
        [](TargetOptions o, int v) {
          return withValue(std::move(o), &TargetOptions::postType, PostType(v), PostType::post);
        }));
  }
  addSharedFields(stack, now);
  if (layout_.poll) addPoll(stack, now);
  if (layout_.replyControl) {
    // -1 is the entry for "not set": the read gives it for an empty option, and the write turns a
    // negative number back into an empty option. This relies on no ReplyControl having a negative
    // value.
    std::vector<Choice> choices = {{QStringLiteral("Network default"), -1}};
    for (ReplyControl control : PublishRules::replyControls(network))
      choices.push_back({qs(replyControlLabel(control)), int(control)});
    stack->addWidget(picker(
        QStringLiteral("Who can reply"), choices,
        [](const TargetOptions& o) { return o.replyControl ? int(*o.replyControl) : -1; },
        [](TargetOptions o, int v) {
          return withChoice(std::move(o), &TargetOptions::replyControl,
                            v < 0 ? std::nullopt : std::optional(ReplyControl(v)));
        }));
  }
  switch (layout_.group) {
    case NetworkGroup::x:
      addXFields(stack, now);
      break;
    case NetworkGroup::instagram:
      addInstagramFields(stack, now);
      break;
    case NetworkGroup::threads:
      addThreadsFields(stack, now);
      break;
    case NetworkGroup::facebook:
      addFacebookFields(stack, now);
      break;
    case NetworkGroup::tiktok:
      addTikTokFields(stack, now);
      break;
    case NetworkGroup::none:
      break;
  }
  if (layout_.madeWithAi)
    stack->addWidget(
        flag(QStringLiteral("Label as made with AI"), &TargetOptions::madeWithAi, false));
  if (layout_.paidPartnership)
    stack->addWidget(
        flag(QStringLiteral("Paid partnership"), &TargetOptions::paidPartnership, false));
}

void TargetSettingsEditor::addSharedFields(QVBoxLayout* into, const Snapshot& now) {
  const Network network = inputs_.account.network;
  // Adds the fields that more than one network can have. layout_ decides on each, and the order of
  // the blocks is the order on screen.
  if (layout_.fit) {
    std::vector<Choice> fits;
    for (FitMode fit : {FitMode::auto_, FitMode::crop, FitMode::pad})
      fits.push_back({qs(fitLabel(fit)), int(fit)});
    QWidget* fit = segmented(
        QStringLiteral("Fit media"), fits,
        [](const TargetOptions& o) { return int(shown(o.fit, FitMode::auto_)); },
        [](TargetOptions o, int v) {
          return withValue(std::move(o), &TargetOptions::fit, FitMode(v), FitMode::auto_);
        });
    fit->setToolTip(qs(kFitHelp));
    into->addWidget(fit);
    // Sits inside the branch for the fit, so padding can be chosen just where the fit control is
    // there too.
    if (layout_.padding) {
      std::vector<Choice> pads;
      for (PadBackground pad : {PadBackground::blur, PadBackground::black, PadBackground::white})
        pads.push_back({qs(padLabel(pad)), int(pad)});
      into->addWidget(picker(
          QStringLiteral("Padding"), pads,
          [](const TargetOptions& o) { return int(shown(o.padBackground, PadBackground::blur)); },
          [](TargetOptions o, int v) {
            return withValue(std::move(o), &TargetOptions::padBackground, PadBackground(v),
                             PadBackground::blur);
          }));
    }
  }
  if (layout_.title) into->addWidget(textField(qs(titleLabel(network)), &TargetOptions::title));
  if (layout_.link)
    into->addWidget(textField(QStringLiteral("Link (shown as a card)"), &TargetOptions::link));
  if (layout_.altTexts) {
    auto* group = new QWidget(fields_);
    group->setParent(fields_);
    auto* stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    for (const AltTextField& alt : altTextFields(now.media)) {
      // Copied out of the loop element because the functions below are kept and called long after
      // the loop has ended.
      const size_t p = alt.position;
      QWidget* field = textField(
          qs(alt.label), [p](const TargetOptions& o) { return altText(o, p); },
          [p](TargetOptions o, const std::string& text) {
            return withAltText(std::move(o), p, text);
          });
      field->setParent(group);
      stack->addWidget(field);
    }
    into->addWidget(group);
  }
  if (layout_.coverFrame) {
    auto* row = new QWidget(fields_);
    auto* line = bareRow(row, 6);
    auto* title = PlainText::label(QStringLiteral("Cover frame"), row);
    line->addWidget(title);
    const QString key = QStringLiteral("cover-seconds");
    auto* seconds = static_cast<QLineEdit*>(takeText(key));
    if (!seconds) {
      seconds = new QLineEdit(row);
      seconds->setObjectName(QStringLiteral("target-settings-cover-seconds"));
      seconds->setPlaceholderText(QStringLiteral("seconds"));
      seconds->setAccessibleName(QStringLiteral("Cover frame"));
      seconds->setFixedWidth(70);
      // Whole seconds are shown without decimals and others with one, in the user's locale: 3.0
      // gives "3", 2.46 gives "2.5" or "2,5". No stored value gives an empty field, so the
      // placeholder shows.
      auto text = [](const TargetOptions& o) -> QString {
        const std::optional<double> s = coverSeconds(o);
        if (!s) return {};
        const QLocale locale;
        if (*s == std::floor(*s)) return locale.toString(qlonglong(*s));
        return locale.toString(*s, 'f', 1);
      };
      seconds->setText(text(inputs_.options.get()));
      connect(seconds, &QLineEdit::textEdited, this, [this, seconds](const QString& typed) {
        // An emptied field clears the option. It is handled before parsing because an empty text
        // is not a number and would otherwise be ignored like half-typed input.
        if (typed.trimmed().isEmpty()) {
          writeOptions(withCoverSeconds(inputs_.options.get(), std::nullopt), seconds);
          return;
        }
        bool ok = false;
        // Parsed with the same kind of locale that formats the value, so a decimal comma is read
        // back as it was shown.
        const double value = QLocale().toDouble(typed.trimmed(), &ok);
        // Text that is not (yet) a number changes nothing.
        if (ok) writeOptions(withCoverSeconds(inputs_.options.get(), value), seconds);
      });
      connect(seconds, &QLineEdit::editingFinished, this, [this, seconds, text] {
        // Leaving the field puts the stored value back: after typing letters, which store nothing,
        // the last good number appears again.
        if (!moving_) showText(seconds, text(inputs_.options.get()));
      });
      keepText(key, seconds, [this, seconds, text](const Snapshot& s) {
        showText(seconds, text(s.options), writing_);
      });
    }
    title->setBuddy(seconds);
    line->addWidget(seconds);
    auto* unit = PlainText::label(QStringLiteral("s from the start"), row);
    setSecondary(unit);
    line->addWidget(unit);
    line->addStretch();
    into->addWidget(row);
  }
  if (layout_.coverImage) {
    // The library's images by index; -1 is "None".
    const std::vector<MediaItem> images = coverChoices(model_.media());
    // Both functions below keep their own copy of `images`, so a position means the same image as
    // the entry it was made for, even if the library changes before the next rebuild.
    std::vector<Choice> choices = {{QStringLiteral("None"), -1}};
    for (size_t i = 0; i < images.size(); ++i) choices.push_back({qs(images[i].filename), int(i)});
    into->addWidget(picker(
        QStringLiteral("Cover image"), choices,
        [images](const TargetOptions& o) {
          // Three cases: -1 selects "None", a position selects its image, and -2 matches no entry.
          // Giving -1 for a missing image would claim that no cover is set although an id is still
          // stored.
          if (!o.coverMediaId) return -1;
          for (size_t i = 0; i < images.size(); ++i)
            if (images[i].id == *o.coverMediaId) return int(i);
          return -2;  // an image the library no longer has: no choice shown
        },
        [images](TargetOptions o, int v) {
          // `v` is the value of an entry that was picked, so it is -1 or a valid position; -2
          // belongs to no entry and cannot arrive here.
          return withChoice(std::move(o), &TargetOptions::coverMediaId,
                            v < 0 ? std::nullopt : std::optional(images[size_t(v)].id));
        }));
  }
}

// ---- Poll ----

void TargetSettingsEditor::addPoll(QVBoxLayout* into, const Snapshot& now) {
  // The switch is there whenever the layout has a poll; the answers and the footer follow just
  // when the options hold one. Turning the poll on or off changes the key and so rebuilds this
  // block.
  auto* box = new QWidget(fields_);
  box->setObjectName(QStringLiteral("target-settings-poll"));
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  QWidget* on = toggle(
      QStringLiteral("Poll"), [](const TargetOptions& o) { return o.poll.has_value(); },
      [](TargetOptions o, bool v) { return withPoll(std::move(o), v); });
  on->setParent(box);
  stack->addWidget(on);
  if (now.options.poll) {
    const Poll& poll = *now.options.poll;
    for (size_t i = 0; i < poll.options.size(); ++i) {
      auto* row = new QWidget(box);
      auto* line = bareRow(row, 6);
      const QString key = QStringLiteral("answer:%1").arg(i);
      auto* answer = static_cast<QLineEdit*>(takeText(key));
      if (!answer) {
        answer = new QLineEdit(row);
        answer->setPlaceholderText(qs(answerTitle(i)));
        answer->setAccessibleName(qs(answerTitle(i)));
        answer->setText(qs(poll.options[i]));
        // Writes without naming the field as the source, unlike the other line edits. Its updater
        // may therefore change the text during typing, and showText() keeps the cursor in place.
        connect(answer, &QLineEdit::textEdited, this, [this, i](const QString& text) {
          writeOptions(withAnswer(inputs_.options.get(), i, str(text)));
        });
        // The cut shows at once, even while typing.
        keepText(key, answer, [answer, i](const Snapshot& s) {
          // Guards against a poll that was turned off or has fewer answers than when this field
          // was built.
          if (!s.options.poll || s.options.poll->options.size() <= i) return;
          showText(answer, qs(s.options.poll->options[i]));
        });
      }
      line->addWidget(answer, 1);
      // The remove and add buttons exist just when the poll allows the step. The number of answers
      // is in the key, so they come and go as answers are added or removed.
      if (canRemoveAnswer(poll)) {
        auto* remove = iconButton("xmark.circle", qs(removeAnswerLabel(i)), row);
        connect(remove, &QToolButton::clicked, this,
                [this, i] { writeOptions(withAnswerRemoved(inputs_.options.get(), i)); });
        line->addWidget(remove);
      }
      stack->addWidget(row);
    }
    auto* footer = new QWidget(box);
    auto* line = bareRow(footer, 6);
    if (canAddAnswer(poll)) {
      auto* add = addButton(QStringLiteral("Add Answer"), footer);
      add->setObjectName(QStringLiteral("target-settings-add-answer"));
      connect(add, &QPushButton::clicked, this,
              [this] { writeOptions(withAnswerAdded(inputs_.options.get())); });
      line->addWidget(add);
    }
    line->addStretch();
    // On X the user picks how long the poll runs. The other case has no such setting here and gets
    // a fixed line of text instead.
    if (inputs_.account.network == Network::x) {
      std::vector<Choice> durations;
      for (const PollDuration& d : kPollDurations)
        durations.push_back({qs(d.label), int(d.minutes)});
      QWidget* runs = picker(
          QStringLiteral("Runs for"), durations,
          [](const TargetOptions& o) { return int(shownDuration(o)); },
          [](TargetOptions o, int v) { return withDuration(std::move(o), v); });
      runs->setParent(footer);
      line->addWidget(runs);
    } else {
      line->addWidget(caption(qs(kThreadsPollFooter), footer));
    }
    stack->addWidget(footer);
  }
  into->addWidget(box);
}

// ---- Network groups ----

void TargetSettingsEditor::addXFields(QVBoxLayout* into, const Snapshot& now) {
  // Asks the same function as structureOf(), with the same options, so the fields built here match
  // the key they were built for.
  const XFields x = xFields(now.options);
  if (x.article)
    into->addWidget(picker(
        QStringLiteral("Article"),
        {{QStringLiteral("Publish"), int(PostMode::publish)},
         {QStringLiteral("Keep as a draft in X"), int(PostMode::draft)}},
        [](const TargetOptions& o) { return int(shown(o.postMode, PostMode::publish)); },
        [](TargetOptions o, int v) {
          return withValue(std::move(o), &TargetOptions::postMode, PostMode(v), PostMode::publish);
        }));
  if (x.community)
    into->addWidget(
        textField(QStringLiteral("Community id (optional)"), &TargetOptions::communityId));
  if (x.longPost)
    into->addWidget(
        flag(QStringLiteral("This account has X Premium (posts up to 25,000 characters)"),
             &TargetOptions::longPost, false));
}

void TargetSettingsEditor::addInstagramFields(QVBoxLayout* into, const Snapshot& now) {
  const InstagramFields ig = instagramFields(now.options, now.media);
  // The list is typed as one comma separated text and handed over in full at each keystroke,
  // together with the limit. The field is the source of the write, so a comma just typed stays; on
  // leaving the field the stored list is shown in joined form.
  if (ig.collaborators)
    into->addWidget(textField(
        QStringLiteral("Collaborators (up to 3 usernames, comma separated)"),
        [](const TargetOptions& o) { return joinedList(o.collaborators); },
        [](TargetOptions o, const std::string& text) {
          return withList(std::move(o), &TargetOptions::collaborators, text, kMaxCollaborators);
        }));
  if (ig.userTags)
    into->addWidget(textField(
        QStringLiteral("Tag accounts (usernames, comma separated)"),
        [](const TargetOptions& o) { return userTagsText(o); },
        [](TargetOptions o, const std::string& text) { return withUserTags(std::move(o), text); }));
  if (ig.locationId)
    into->addWidget(
        textField(QStringLiteral("Location id (optional)"), &TargetOptions::locationId));
  if (ig.reel) {
    // The one flag whose fallback is true.
    into->addWidget(flag(QStringLiteral("Also show the Reel in the profile grid"),
                         &TargetOptions::shareToFeed, true));
    // The first entry, -1, stands for no trial Reel and is stored as an empty option, as with the
    // reply control.
    into->addWidget(picker(
        QStringLiteral("Trial Reel"),
        {{qs(trialReelLabel(std::nullopt)), -1},
         {qs(trialReelLabel(TrialReel::manual)), int(TrialReel::manual)},
         {qs(trialReelLabel(TrialReel::performance)), int(TrialReel::performance)}},
        [](const TargetOptions& o) { return o.trialReel ? int(*o.trialReel) : -1; },
        [](TargetOptions o, int v) {
          return withChoice(std::move(o), &TargetOptions::trialReel,
                            v < 0 ? std::nullopt : std::optional(TrialReel(v)));
        }));
    into->addWidget(textField(QStringLiteral("Audio name (optional)"), &TargetOptions::audioName));
  }
}

void TargetSettingsEditor::addThreadsFields(QVBoxLayout* into, const Snapshot& now) {
  // The topic and the last two flags are there for each Threads post; the spoiler flag depends on
  // the media that is attached.
  into->addWidget(
      textField(QStringLiteral("Topic (optional, no periods or &)"), &TargetOptions::topicTag));
  if (threadsSpoiler(now.counts))
    into->addWidget(
        flag(QStringLiteral("Hide the media as a spoiler"), &TargetOptions::spoiler, false));
  into->addWidget(flag(QStringLiteral("Approve replies before they show"),
                       &TargetOptions::replyApprovals, false));
  into->addWidget(flag(QStringLiteral("Also share to the linked Instagram as a Story"),
                       &TargetOptions::crossShareToInstagram, false));
}

void TargetSettingsEditor::addFacebookFields(QVBoxLayout* into, const Snapshot& now) {
  // Whether the field is offered depends on the options and on the media counts, so attaching
  // media can make it come or go by a rebuild.
  if (facebookBackground(now.options, now.counts))
    into->addWidget(textField(QStringLiteral("Coloured background preset id (short text posts)"),
                              &TargetOptions::textBackground));
}

// ---- TikTok ----

void TargetSettingsEditor::addTikTokFields(QVBoxLayout* into, const Snapshot& now) {
  // One state object decides all that follows, so the rows below hold no rules of their own. It is
  // made from the same arguments as in structureOf(); if the two calls differed, a change could
  // pass without a rebuild.
  const TikTokFieldsState t = tiktokFields(now.options, now.sheet, disclose_, now.media,
                                           inputs_.account.handle, bool(inputs_.onRetryTikTok));
  // Resolved against the palette of this moment and then fixed in the labels built below.
  const QColor failed = ComponentColor(DS::Palette::failed).resolve(palette());
  const QColor approval = ComponentColor(DS::Palette::approval).resolve(palette());
  auto* group = new QWidget(fields_);
  group->setObjectName(QStringLiteral("tiktok-fields"));
  auto* stack = new QVBoxLayout(group);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);
  into->addWidget(group);
  // Built with fields_ as parent; moved into the group.
  auto add = [&](QWidget* widget, QVBoxLayout* to) {
    // The shared builders create their widgets as children of fields_. Moving them here keeps all
    // TikTok controls under the group named "tiktok-fields".
    widget->setParent(group);
    to->addWidget(widget);
  };

  add(picker(
          QStringLiteral("Post"),
          {{QStringLiteral("Publish on TikTok"), int(PostMode::publish)},
           {QStringLiteral("Send to the TikTok inbox as a draft"), int(PostMode::draft)}},
          [](const TargetOptions& o) { return int(shown(o.postMode, PostMode::publish)); },
          [](TargetOptions o, int v) {
            return withValue(std::move(o), &TargetOptions::postMode, PostMode(v),
                             PostMode::publish);
          },
          QStringLiteral("tiktok-post-mode")),
      stack);

  // A draft skips the creator row, the audience, the interactions and the disclosure. The way of
  // posting above stays, so the user can switch back.
  if (t.postMode != PostMode::draft) {
    using Row = TikTokFieldsState::CreatorRow;
    // At most one of three rows is shown: an error, the account that is posted to, or a busy line
    // while its data is read. Any other state adds no row.
    if (t.creatorRow == Row::error) {
      auto* row = new QWidget(group);
      row->setObjectName(QStringLiteral("tiktok-creator-error"));
      auto* line = bareRow(row, 6);
      line->addWidget(glyphLabel(qs(t.error), "exclamationmark.triangle", failed, row), 1);
      if (t.retry) {
        auto* retry = new QPushButton(QStringLiteral("Try Again"), row);
        retry->setObjectName(QStringLiteral("tiktok-retry"));
        retry->setAutoDefault(false);
        connect(retry, &QPushButton::clicked, this, [this] {
          // A copy: the retry changes the holder, which hands new inputs in.
          const auto retryRead = inputs_.onRetryTikTok;
          if (retryRead) retryRead();
        });
        line->addWidget(retry, 0, Qt::AlignTop);
      }
      stack->addWidget(row);
    } else if (t.creatorRow == Row::postingAs) {
      auto* row = new QWidget(group);
      auto* line = bareRow(row, 8);
      line->addWidget(PlainText::label(QStringLiteral("Posting as"), row));
      auto* name = PlainText::label(qs(t.postingAs), row);
      name->setObjectName(QStringLiteral("tiktok-creator"));
      name->setAccessibleName(name->text());
      QFont medium = name->font();
      medium.setWeight(QFont::Medium);
      name->setFont(medium);
      line->addWidget(name);
      line->addStretch();
      stack->addWidget(row);
      if (t.cannotPost)
        stack->addWidget(glyphLabel(qs(*t.cannotPost), "hand.raised", failed, group));
      if (t.durationLine) stack->addWidget(caption(qs(*t.durationLine), group));
    } else if (t.creatorRow == Row::reading) {
      auto* row = new QWidget(group);
      row->setObjectName(QStringLiteral("tiktok-creator-reading"));
      auto* line = bareRow(row, 6);
      auto* busy = new QProgressBar(row);
      // An equal minimum and maximum of 0 turn the bar into a busy indicator without an end value.
      busy->setRange(0, 0);
      busy->setTextVisible(false);
      busy->setFixedSize(28, 6);
      busy->setAccessibleName(qs(kReadingCreator));
      line->addWidget(busy, 0, Qt::AlignVCenter);
      line->addWidget(caption(qs(kReadingCreator), row), 0, Qt::AlignVCenter);
      line->addStretch();
      stack->addWidget(row);
    }

    // The choices are a separate condition from the creator row, so neither implies the other in
    // this code.
    if (t.choices) {
      // Audience.
      std::vector<Choice> choices = {{QStringLiteral("Choose\u2026"), -1}};
      // These follow the "Choose…" entry, whose -1 is shown while no audience is stored. Nothing
      // is picked on the user's behalf, and an audience that is not selectable is listed but
      // greyed out.
      for (const TikTokChoice& c : t.audiences)
        choices.push_back({qs(c.label), int(c.audience), c.selectable});
      QWidget* audience = picker(
          QStringLiteral("Who can see this post"), choices,
          [](const TargetOptions& o) { return o.audience ? int(*o.audience) : -1; },
          [](TargetOptions o, int v) {
            return withAudience(std::move(o),
                                v < 0 ? std::nullopt : std::optional(TikTokAudience(v)));
          },
          QStringLiteral("tiktok-audience"));
      audience->setEnabled(t.audienceEnabled);
      // The picker returns its host widget, so the combo has to be looked up inside it to carry
      // the help itself.
      if (auto* combo = audience->findChild<QComboBox*>())
        PlainText::setToolTip(*combo, qs(t.audienceHelp));
      add(audience, stack);
      if (t.suggestion) {
        QLabel* line = caption(qs(*t.suggestion), group);
        line->setObjectName(QStringLiteral("tiktok-suggestion"));
        stack->addWidget(line);
      }

      // Interactions.
      auto* interactions = new QVBoxLayout();
      interactions->setSpacing(4);
      interactions->addWidget(caption(QStringLiteral("Allow people to"), group));
      auto* boxes = new QHBoxLayout();
      boxes->setSpacing(14);
      // Ties each label to its option. The loop below finds the member by comparing texts, so a
      // label from tiktokFields() has to match one of these three exactly.
      const std::pair<const char*, std::optional<bool> TargetOptions::*> fields[] = {
          {"Comment", &TargetOptions::allowComments},
          {"Duet", &TargetOptions::allowDuet},
          {"Stitch", &TargetOptions::allowStitch}};
      for (const TikTokCheckbox& c : t.interactions) {
        auto* box = new QCheckBox(qs(c.label), group);
        box->setObjectName(qs(c.identifier));
        box->setAccessibleName(qs(c.label));
        box->setEnabled(c.enabled);
        box->setChecked(c.checked);
        if (!c.help.empty()) box->setToolTip(qs(c.help));
        std::optional<bool> TargetOptions::*field = nullptr;
        for (const auto& [name, member] : fields)
          if (c.label == name) field = member;
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
          writeOptions(withInteraction(inputs_.options.get(), field, on));
        });
        // Works the whole state out again and takes the tick of the box with the same label,
        // because a tick can depend on more than the one option. The last argument concerns the
        // retry button alone, which is not read here, so a plain false will do.
        updaters_.push_back([this, box, label = c.label](const Snapshot& s) {
          const TikTokFieldsState state =
              tiktokFields(s.options, s.sheet, disclose_, s.media, inputs_.account.handle, false);
          for (const TikTokCheckbox& shownBox : state.interactions) {
            if (shownBox.label != label) continue;
            const QSignalBlocker quiet(box);
            box->setChecked(shownBox.checked);
          }
        });
        boxes->addWidget(box);
      }
      boxes->addStretch();
      interactions->addLayout(boxes);
      stack->addLayout(interactions);

      // Disclosure.
      auto* disclosure = new QVBoxLayout();
      disclosure->setSpacing(4);
      auto* disclose = new QCheckBox(QStringLiteral("Disclose post content"), group);
      disclose->setObjectName(QStringLiteral("tiktok-disclose"));
      disclose->setAccessibleName(disclose->text());
      disclose->setToolTip(qs(TikTokPostRules::disclosureHelp));
      disclose->setChecked(t.disclose);
      // The tick is kept in the TikTok sheet when there is a binding and in disclose_ otherwise.
      // Each path ends in refresh(), which rebuilds and replaces this very box; the handler can go
      // on because the old box is deleted later.
      connect(disclose, &QCheckBox::toggled, this, [this](bool on) {
        if (inputs_.tiktok) {
          // Changes one member of a fresh copy, so the rest of the sheet is written back as it
          // was.
          TikTokSheet sheet = inputs_.tiktok->get();
          sheet.disclose = on;
          writeSheet(sheet);
        } else {
          disclose_ = on;
          refresh();
        }
        // Turning disclosure off also updates the options that go with it. This comes second, when
        // the sheet or disclose_ already says off, so the refresh after this write sees both in
        // agreement.
        if (!on) writeOptions(withDisclosure(inputs_.options.get(), false));
      });
      disclosure->addWidget(disclose);
      if (t.disclose) {
        disclosure->addWidget(caption(qs(TikTokPostRules::disclosureHelp), group));
        // Takes its surroundings by reference and is therefore for use within this function only.
        // The handler that outlives the call gets `write` as a copy.
        auto brand = [&](const QString& title, const QString& subtitle, const QString& id,
                         bool checked, std::function<TargetOptions(TargetOptions, bool)> write) {
          auto* box = new QCheckBox(title, group);
          box->setObjectName(id);
          box->setAccessibleName(title);
          box->setAccessibleDescription(subtitle);
          box->setChecked(checked);
          connect(box, &QCheckBox::toggled, this,
                  [this, write](bool on) { writeOptions(write(inputs_.options.get(), on)); });
          auto* pair = new QVBoxLayout();
          pair->setSpacing(0);
          pair->addWidget(box);
          QLabel* sub = caption(subtitle, group);
          // Lines the subtitle up with the title of the box: the width of the tick mark plus 6
          // pixels, so 22 for a mark of 16.
          sub->setIndent(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6);
          pair->addWidget(sub);
          disclosure->addLayout(pair);
        };
        brand(QStringLiteral("Your brand"),
              QStringLiteral("You are promoting yourself or your own business."),
              QStringLiteral("tiktok-your-brand"), t.ownBrand, &withOwnBrand);
        brand(QStringLiteral("Branded content"),
              QStringLiteral("You are promoting another brand or a third party."),
              QStringLiteral("tiktok-branded-content"), t.branded, &withBranded);
        // Either the note on the resulting label or a request to choose one is shown. Both have
        // the same object name, so a lookup finds whichever is there.
        if (t.labelNote) {
          QWidget* note =
              glyphLabel(qs(*t.labelNote), "tag", palette().color(QPalette::WindowText), group);
          note->setObjectName(QStringLiteral("tiktok-label-note"));
          disclosure->addWidget(note);
        } else {
          QLabel* choose = caption(qs(kChooseOne), group, false);
          choose->setObjectName(QStringLiteral("tiktok-label-note"));
          setColor(choose, approval);
          disclosure->addWidget(choose);
        }
      }
      stack->addLayout(disclosure);
    }
  }

  // Outside the branch for direct posts, so the state alone decides whether the music and cover
  // photo settings appear, also for a draft.
  if (t.music) {
    add(flag(QStringLiteral("Add recommended music"), &TargetOptions::autoAddMusic, false), stack);
    // With one photo there is nothing to choose between.
    if (t.coverPhotos >= 2) {
      std::vector<Choice> photos;
      // Names count from 1 and stored positions from 0: three photos give "Photo 1" to "Photo 3"
      // with the values 0 to 2, and 0 is also the fallback when nothing is stored.
      for (int64_t k = 0; k < t.coverPhotos; ++k)
        photos.push_back({QStringLiteral("Photo %1").arg(k + 1), int(k)});
      add(picker(
              QStringLiteral("Cover photo"), photos,
              [](const TargetOptions& o) { return int(shown<int64_t>(o.photoCoverIndex, 0)); },
              [](TargetOptions o, int v) {
                return withValue<int64_t>(std::move(o), &TargetOptions::photoCoverIndex, v, 0);
              }),
          stack);
    }
  }
}

}  // namespace larkwell
