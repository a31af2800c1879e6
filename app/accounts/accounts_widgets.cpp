/*
 * Builds the small pieces the account screens share: labels, tags, tinted cards, dividers and a
 * row of text with a copy button. A Hue becomes a colour in two ways: hueColor() resolves it to a
 * QColor for one palette, while componentColor() gives the ComponentColor that icons and tags
 * take. Symbol names go through glyphFor() before an icon is made. Widgets made of several parts
 * set their accessible names themselves, so a screen reader gets the text and not the parts.
 */
#include "app/accounts/accounts_widgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <map>

#include "app/model/app_model.h"
#include "app/ui/accessibility.h"
#include "app/ui/clipboard.h"
#include "app/ui/painting.h"
#include "app/ui/plain_text.h"
#include "app/ui/tokens.h"

namespace larkwell {

// The mark is a dynamic property, so any widget can carry it without a subclass.
void markReplaySensitive(QWidget* widget) {
  widget->setProperty(kReplayMaskProperty, true);
}

QColor hueColor(Hue hue, const QPalette& palette) {
  // Has no default, so a compiler that checks enum switches can point out a new Hue without a
  // colour here.
  switch (hue) {
    case Hue::secondary:
      return DS::Palette::neutral(palette);
    case Hue::accent:
      return palette.color(QPalette::Highlight);
    case Hue::approval:
      return DS::Palette::approval.resolve(palette);
    case Hue::scheduled:
      return DS::Palette::scheduled.resolve(palette);
    case Hue::published:
      return DS::Palette::published.resolve(palette);
    case Hue::failed:
      return DS::Palette::failed.resolve(palette);
  }
  // Reached only for a value outside the listed cases; without it the function could end with no
  // return value.
  return palette.color(QPalette::WindowText);
}

ComponentColor componentColor(Hue hue) {
  switch (hue) {
    case Hue::approval:
      return DS::Palette::approval;
    case Hue::scheduled:
      return DS::Palette::scheduled;
    case Hue::published:
      return DS::Palette::published;
    case Hue::failed:
      return DS::Palette::failed;
    // Accent lands here as well as secondary. A caller that wants the highlight colour for accent
    // has to handle it first, as BulletLabel does.
    default:
      return Tone::neutral;
  }
}

const char* glyphFor(const std::string& symbol) {
  // The icon font has no glyph for some symbols; the nearest in meaning stands in.
  static const std::map<std::string, const char*> standIns = {
      {"key", "link"},
      {"macwindow", "desktopcomputer"},
      {"lock", "hand.raised.fill"},
      {"checkmark.seal", "checkmark.circle"},
      {"calendar.badge.clock", "clock"},
      {"hammer", "sparkles"},
      {"person.crop.circle.badge.questionmark", "person.crop.circle.badge.exclamationmark"},
      {"eye", "play.fill"},
      {"pause.circle", "hourglass.badge.exclamationmark"},
  };
  static std::map<std::string, std::string> interned;
  if (const auto it = standIns.find(symbol); it != standIns.end()) return it->second;
  // A std::map doesn't move its entries when it grows, and try_emplace leaves an existing one
  // alone, so pointers handed out earlier stay good. Returning symbol.c_str() would dangle once
  // the caller's string is gone.
  return interned.try_emplace(symbol, symbol).first->second.c_str();
}

QLabel* textLabel(const std::string& text, const QFont& font, bool secondary, QWidget* parent) {
  QLabel* label = PlainText::label(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (secondary) setSecondary(label);
  return label;
}

void setSecondary(QWidget* widget) {
  setForeground(widget, Hue::secondary);
}

// Works on a copy of the palette, so nothing changes until setPalette() at the end. The colour is
// computed from the palette at the time of the call and then stored in the widget.
void setForeground(QWidget* widget, Hue hue) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, hueColor(hue, palette));
  palette.setColor(QPalette::Text, hueColor(hue, palette));
  widget->setPalette(palette);
}

Tag* makeTag(const TagLook& tag, QWidget* parent) {
  // A tag with the accent hue comes out neutral, because componentColor() has no case for it.
  return new Tag(QString::fromStdString(tag.text), componentColor(tag.hue), nullptr, parent);
}

namespace {

class Hairline final : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The line is decoration and would only be noise to a screen reader.
    hideFromAccessibility(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Reads the palette at each paint, so the line follows a palette change.
    painter.fillRect(rect(), DS::Palette::hairline(palette()));
  }
};

}  // namespace

QWidget* hairline(QWidget* parent) {
  return new Hairline(parent);
}

// ---- BulletLabel ----

BulletLabel::BulletLabel(const std::string& text, const std::string& symbol, std::optional<Hue> hue,
                         const QFont& font, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Accent is taken out before componentColor(), which would make it neutral. Without a hue the
  // icon gets the normal text colour.
  const ComponentColor color =
      hue ? (*hue == Hue::accent ? ComponentColor::fixed(palette().color(QPalette::Highlight))
                                 : componentColor(*hue))
          : ComponentColor::fixed(palette().color(QPalette::WindowText));
  auto* icon = new GlyphIcon(glyphFor(symbol), 16, color, this);
  // Two pixels wider than the glyph, so the text of stacked bullets starts at the same place.
  icon->setFixedWidth(18);
  row->addWidget(icon, 0, Qt::AlignTop);
  // An empty hue compares unequal to secondary, so the text is dimmed only when that hue was
  // given.
  label_ = textLabel(text, font, hue == Hue::secondary, this);
  row->addWidget(label_, 1);
  // Read once, as the whole line.
  hideFromAccessibility(label_);
  setAccessibleRole(this, QAccessible::StaticText);
  setAccessibleName(QString::fromStdString(text));
}

QString BulletLabel::text() const {
  return label_->text();
}

// ---- NoteCard ----

NoteCard::NoteCard(const Guide::Note& note, QWidget* parent)
    : QFrame(parent), fill_(note.fill), opacity_(note.fill == Hue::approval ? 0.1 : 0.08) {
  // The note's identifier becomes the object name, so the card can be found with findChild().
  setObjectName(QString::fromStdString(note.identifier));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  auto* icon = new GlyphIcon(glyphFor(note.symbol), 16, componentColor(note.fill), this);
  row->addWidget(icon, 0, Qt::AlignTop);
  label_ = textLabel(note.text, dsMeta(), false, this);
  row->addWidget(label_, 1);
  setAccessibleName(QString::fromStdString(note.text));
}

QString NoteCard::text() const {
  return label_->text();
}

void NoteCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Resolved at each paint from the current palette; only the local copy is made translucent, to
  // 10% for approval and 8% for other hues.
  QColor fill = hueColor(fill_, palette());
  fill.setAlphaF(float(opacity_));
  // Without this the rounded shape would also get an outline.
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---- CopyableCode ----

CopyableCode::CopyableCode(AppModel& model, Clipboard& clipboard, const QString& text,
                           QWidget* parent)
    : QFrame(parent), model_(model), clipboard_(clipboard), text_(text) {
  setObjectName(QStringLiteral("copyable-code"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  label_ = PlainText::label(text, this);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed font brings its own size, so it is set to that of the captions.
  mono.setPointSizeF(dsCaption().pointSizeF());
  label_->setFont(mono);
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label_->setAccessibleName(text);
  row->addWidget(label_, 1, Qt::AlignTop);
  copy_ = new QToolButton(this);
  copy_->setObjectName(QStringLiteral("copyable-code-copy"));
  copy_->setAutoRaise(true);
  // The button shows only a glyph, so its purpose has to be given in words.
  copy_->setAccessibleName(QStringLiteral("Copy"));
  copy_->setToolTip(QStringLiteral("Copy"));
  copy_->setFixedSize(22, 22);
  auto* glyph = new GlyphIcon("doc.on.doc", 14, Tone::neutral, copy_);
  // Centres the 14 pixel glyph in the 22 pixel button: 4 + 14 + 4.
  glyph->setGeometry(4, 4, 14, 14);
  // The glyph lies on top of the button and would otherwise take the mouse events meant for it.
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(copy_, 0, Qt::AlignTop);
  connect(copy_, &QToolButton::clicked, this, [this] {
    // Reads the member at the time of the click, so a text set later through setText() is the one
    // copied.
    clipboard_.setText(text_);
    model_.showToast("Copied", false);
  });
}

// The text is held in three places: the copy source, the visible label and its accessible name.
// All three have to change together, or the button would copy something other than what is shown.
void CopyableCode::setText(const QString& text) {
  text_ = text;
  PlainText::setText(*label_, text);
  label_->setAccessibleName(text);
}

void CopyableCode::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  // A 6% tint of the text colour stands out from the background in both light and dark palettes.
  fill.setAlphaF(0.06f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace larkwell
