/*
 * Works out which rectangles of a window must be covered. rects() starts a walk at the root, and
 * visit() tests each widget against the rules in a fixed order: it either records the widget's
 * area and stops, or goes on to its shown children, clipped to their parent. The findings gather
 * in one Walk as three lists. Only the broad-rule list is thinned out afterwards, because a marker
 * may be visited later than the widgets it exempts.
 */
#include "app/replay/replay_masking.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextEdit>

#include <mutex>
#include <optional>

#include "telemetry/capture_sources.h"

namespace larkwell {

namespace {

// The marker stays out of the accessibility tree: it is no control.
class HiddenMarkerAccessible final : public QAccessibleWidget {
 public:
  explicit HiddenMarkerAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
};

// Qt asks installed factories about other objects too; null leaves those to the remaining
// factories.
QAccessibleInterface* markerAccessible(const QString&, QObject* object) {
  if (auto* marker = qobject_cast<TelvarReplayMarker*>(object))
    return new HiddenMarkerAccessible(marker);
  return nullptr;
}

// A property that was never set gives an invalid variant, which reads false.
bool flag(const QWidget& widget, const char* name) {
  return widget.property(name).toBool();
}

// Holds references to the root and configuration, so it must not outlive the rects() call that
// makes it.
struct Walk {
  const QWidget& root;
  const telvar::ReplayConfig& c;
  std::vector<QRectF> masks;     // broad rules; an exempt area can spare them
  std::vector<QRectF> keep;      // credentials and marked widgets; never spared
  std::vector<QRectF> unmasked;  // exempt areas of markers
};

// Gives the widget's whole rectangle in root coordinates, not yet clipped. mapTo() needs the root
// to be an ancestor, so the root itself gets a zero origin. A 160 by 24 label at (20, 80) in a
// parent at (10, 0) gives (30, 80, 160, 24).
QRectF rectIn(const QWidget& widget, const QWidget& root) {
  const QPointF origin = &widget == &root ? QPointF() : QPointF(widget.mapTo(&root, QPoint()));
  return QRectF(origin, QSizeF(widget.size()));
}

// Hidden widgets, separate windows and widgets faded to nothing show nothing
// of themselves or what they hold.
bool shows(const QWidget& widget) {
  // isHidden() tells whether the widget itself is hidden, so children of a window that is not on
  // screen are still walked. The root is never tested here, which is why it may be a window.
  if (widget.isHidden() || widget.isWindow()) return false;
  const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
  return !(fade && fade->isEnabled() && fade->opacity() <= 0.01);
}

std::vector<QWidget*> shownChildren(const QWidget& widget) {
  std::vector<QWidget*> out;
  for (QObject* child : widget.children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w && shows(*w)) out.push_back(w);
  }
  return out;
}

bool showsPicture(const QLabel& label) {
  return !label.pixmap().isNull() || label.movie() || label.picture().size() > 0;
}

// A one-line text input or a text label: whether the user can type into it,
// and what it shows.
struct TextField {
  bool editable = false;
  QString text;
  QString placeholder;
};

// Returns nothing for widgets of other kinds, and visit() then tries its later rules. A label
// showing a picture is among these, so that the image rule can judge it.
std::optional<TextField> textField(const QWidget& widget) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
    return TextField{!edit->isReadOnly(), edit->text(), edit->placeholderText()};
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget))
    return TextField{!spin->isReadOnly(), spin->text(), {}};
  if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
    return TextField{combo->isEditable(), combo->currentText(), combo->placeholderText()};
  if (const auto* label = qobject_cast<const QLabel*>(&widget); label && !showsPicture(*label))
    return TextField{false, label->text(), {}};
  return std::nullopt;
}

// Controls that draw a title of their own: a button's text (its own or an
// account's, a network's), tabs and the menu bar's titles.
bool drawsTitle(const QWidget& widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
    return !button->text().isEmpty();
  if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
    for (int i = 0; i < tabs->count(); ++i)
      if (!tabs->tabText(i).isEmpty()) return true;
    return false;
  }
  if (const auto* bar = qobject_cast<const QMenuBar*>(&widget)) {
    for (const QAction* action : bar->actions())
      if (action->isVisible() && !action->text().isEmpty()) return true;
  }
  return false;
}

// The part of a group box its title (and check box) takes, in the box's
// coordinates; empty when it has no title.
QRect groupBoxTitle(const QGroupBox& box) {
  // QGroupBox keeps its own initStyleOption() protected, so the option is filled in by hand. The
  // style then says where the label lies, and a checkable box has its indicator's rectangle united
  // with that.
  if (box.title().isEmpty()) return {};
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.lineWidth = 1;
  option.midLineWidth = 0;
  option.textAlignment = box.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box.isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (box.isFlat()) option.features |= QStyleOptionFrame::Flat;
  QRect title =
      box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  if (box.isCheckable())
    title |= box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox,
                                         &box);
  return title;
}

bool isTextEditor(const QWidget& widget) {
  return qobject_cast<const QTextEdit*>(&widget) || qobject_cast<const QPlainTextEdit*>(&widget);
}

// Declared ahead because visit() and secureAndExplicit() call each other.
void visit(Walk& walk, QWidget& widget, const QRectF& area);

// Walks the inside of an unmasked widget and looks only for credentials and explicitly masked
// widgets. Those go to visit(), which adds them to the keep list and stops, so no broad rule is
// applied in here.
void secureAndExplicit(Walk& walk, QWidget& widget, const QRectF& clip) {
  for (QWidget* child : shownChildren(widget)) {
    const QRectF inner = clip & rectIn(*child, walk.root);
    if (inner.isEmpty()) continue;
    if (ReplayMasking::isSensitive(*child) || replayMaskFlag(*child))
      visit(walk, *child, inner);
    else
      secureAndExplicit(walk, *child, inner);
  }
}

// `area`: the widget's rectangle clipped by its ancestors, never empty.
void visit(Walk& walk, QWidget& widget, const QRectF& area) {
  const telvar::ReplayConfig& c = walk.c;
  // Tested before the unmask flag, so marking a password field as unmasked does not uncover it. In
  // the same way the mask flag wins when a widget carries both.
  if (ReplayMasking::isSensitive(widget)) {
    walk.keep.push_back(area);
    return;
  }
  // Children are clipped to their parent, so what a marked widget holds is
  // covered with it.
  if (replayMaskFlag(widget)) {
    walk.keep.push_back(area);
    return;
  }
  if (replayUnmaskFlag(widget)) {
    // A marker exempts an area that its siblings lie in, so the area is noted for rects() to use.
    // For any other widget it is enough to walk its contents under the narrower rules.
    if (qobject_cast<TelvarReplayMarker*>(&widget))
      walk.unmasked.push_back(area);
    else
      secureAndExplicit(walk, widget, area);
    return;
  }
  if (const auto field = textField(widget)) {
    if (!c.maskAllTextInputs) return;
    // An empty label or read-only field has nothing to cover. An editable field is covered even
    // when empty, placeholder or not.
    if (!field->editable && field->text.isEmpty() && field->placeholder.isEmpty()) return;
    walk.masks.push_back(area);
    return;
  }
  if (isTextEditor(widget)) {
    if (c.maskAllTextInputs) walk.masks.push_back(area);
    return;
  }
  if (c.maskAllTextInputs && drawsTitle(widget)) {
    walk.masks.push_back(area);
    return;
  }
  // Only the title strip is covered and the walk goes on, so the children are judged by
  // themselves. The strip is in box coordinates and has to be shifted: a title at (8, 0) in a box
  // at (20, 50) lands at (28, 50).
  if (const auto* box = qobject_cast<const QGroupBox*>(&widget); box && c.maskAllTextInputs) {
    const QRectF title =
        area & QRectF(groupBoxTitle(*box)).translated(rectIn(widget, walk.root).topLeft());
    if (!title.isEmpty()) walk.masks.push_back(title);
  }
  if (const auto* label = qobject_cast<const QLabel*>(&widget);
      label && c.maskAllImages && showsPicture(*label)) {
    walk.masks.push_back(area);
    return;
  }
  // Lists, tables and web pages show both text and pictures.
  if ((c.maskAllTextInputs || c.maskAllImages) &&
      (qobject_cast<const QAbstractItemView*>(&widget) || widget.inherits("QWebEngineView"))) {
    walk.masks.push_back(area);
    return;
  }
  if ((c.maskAllTextInputs && flag(widget, telvar::kReplayDrawsTextProperty)) ||
      (c.maskAllImages && flag(widget, telvar::kReplayDrawsImagesProperty))) {
    walk.masks.push_back(area);
    return;
  }
  for (QWidget* child : shownChildren(widget)) {
    const QRectF inner = area & rectIn(*child, walk.root);
    // Children clipped away entirely are skipped, which keeps the promise that the area is never
    // empty.
    if (!inner.isEmpty()) visit(walk, *child, inner);
  }
}

// Shared edges count as inside, so a rectangle holds itself.
bool holds(const QRectF& outer, const QRectF& inner) {
  return outer.left() <= inner.left() && outer.top() <= inner.top() &&
         inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

}  // namespace

TelvarReplayMarker::TelvarReplayMarker(QWidget* parent) : QWidget(parent) {
  static std::once_flag installed;
  // The factory is global to the process, so it is installed once, with the first marker.
  std::call_once(installed, [] { QAccessible::installFactory(markerAccessible); });
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void TelvarReplayMarker::followParent() {
  if (QWidget* parent = parentWidget()) {
    // Without a parent nothing happens. The geometry is set right away because the filter reacts
    // only to later resizes, and raise() puts the marker above the siblings that exist at this
    // moment.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
  }
}

bool TelvarReplayMarker::eventFilter(QObject* watched, QEvent* event) {
  // Comparing with the current parent ignores events from a former one after the marker has been
  // moved.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return false;
}

bool ReplayMasking::isSensitive(const QWidget& widget) {
  if (widget.inputMethodHints().testFlag(Qt::ImhHiddenText)) return true;
  const auto* edit = qobject_cast<const QLineEdit*>(&widget);
  // Every echo mode but Normal counts, including the one that shows characters while they are
  // being typed.
  return edit && edit->echoMode() != QLineEdit::Normal;
}

std::vector<QRectF> ReplayMasking::rects(QWidget& root, const telvar::ReplayConfig& config) {
  Walk walk{root, config, {}, {}, {}};
  const QRectF whole(QPointF(), QSizeF(root.size()));
  // A root without size yields no rectangles.
  if (!whole.isEmpty()) visit(walk, root, whole);
  std::vector<QRectF> out;
  for (const QRectF& mask : walk.masks) {
    bool spared = false;
    for (const QRectF& area : walk.unmasked)
      spared = spared || holds(area.adjusted(-1, -1, 1, 1), mask);
    if (!spared) out.push_back(mask);
  }
  // Credentials and marked widgets are added after the sparing loop, so no marker can remove them.
  out.insert(out.end(), walk.keep.begin(), walk.keep.end());
  return out;
}

void telvarReplayMask(QWidget& widget, bool on) {
  // Setting the property does not trigger a capture; the mark takes effect at the next rects()
  // call.
  widget.setProperty(telvar::kReplayMaskProperty, on);
}

void telvarReplayUnmask(QWidget& widget, bool on) {
  widget.setProperty(telvar::kReplayUnmaskProperty, on);
}

bool replayMaskFlag(const QWidget& widget) {
  return flag(widget, telvar::kReplayMaskProperty);
}

bool replayUnmaskFlag(const QWidget& widget) {
  return flag(widget, telvar::kReplayUnmaskProperty);
}

}  // namespace larkwell
