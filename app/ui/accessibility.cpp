#include "app/ui/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace larkwell {

namespace {

constexpr const char* kRoleProperty = "_lw_accessibleRole";
constexpr const char* kHiddenProperty = "_lw_accessibleHidden";
constexpr const char* kSelectedProperty = "_lw_accessibleSelected";
constexpr const char* kItemWidgetsProperty = "_lw_accessibleItemWidgets";
constexpr const char* kActionsName = "_lw_accessibleActions";

// The actions a widget offers, kept as its child so that they go with it.
class ActionHolder final : public QObject {
 public:
  ActionHolder(std::vector<AccessibleAction> actions, QObject* parent)
      : QObject(parent), actions(std::move(actions)) {
    setObjectName(QLatin1String(kActionsName));
  }
  std::vector<AccessibleAction> actions;
};

ActionHolder* actionsOf(const QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (child->objectName() == QLatin1String(kActionsName))
      return dynamic_cast<ActionHolder*>(child);
  }
  return nullptr;
}

class RoleAccessible final : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* widget, QAccessible::Role role, bool hidden)
      : QAccessibleWidget(widget, role), hidden_(hidden) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (hidden_) state.invisible = true;
    if (const QVariant selected = widget()->property(kSelectedProperty); selected.isValid()) {
      state.selectable = true;
      state.selected = selected.toBool();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget());
        button && button->isCheckable()) {
      state.checkable = true;
      state.checked = button->isChecked();
    }
    return state;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (const ActionHolder* holder = actionsOf(widget()); holder && widget()->isEnabled()) {
      for (const AccessibleAction& action : holder->actions) names << action.name;
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (const ActionHolder* holder = actionsOf(widget()); holder && widget()->isEnabled()) {
      for (const AccessibleAction& action : holder->actions) {
        if (action.name != name) continue;
        // A copy: the action may rebuild what holds it.
        const auto run = action.run;
        run();
        return;
      }
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (const ActionHolder* holder = actionsOf(widget())) {
      for (const AccessibleAction& action : holder->actions)
        if (action.name == name) return {};
    }
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 private:
  bool hidden_;
};

// A combo box named by its accessible name when it has one (Qt names it by
// its current text on Linux), with its current text as its value, the list
// of choices as its child, and the actions that open that list.
class NamedComboAccessible final : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* combo)
      : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? value() : name;
      }
      case QAccessible::Value:
        return value();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = combo()->view() && combo()->view()->isVisible();
    state.editable = combo()->isEditable();
    return state;
  }

  int childCount() const override { return combo()->view() ? 1 + int(combo()->isEditable()) : 0; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0 && combo()->view())
      return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable())
      return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (combo()->view() && child->object() == combo()->view()) return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
    return -1;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << showMenuAction() << pressAction();
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    if (name == showMenuAction() || name == pressAction()) {
      combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QString value() const {
    return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
  }
};

// A list of row widgets: its children are the widgets, one a row.
class ItemWidgetListAccessible final : public QAccessibleWidget {
 public:
  explicit ItemWidgetListAccessible(QListWidget* list)
      : QAccessibleWidget(list, QAccessible::List) {}

  QListWidget* list() const { return static_cast<QListWidget*>(widget()); }

  int childCount() const override { return list()->count(); }

  QAccessibleInterface* child(int index) const override {
    QListWidgetItem* item = list()->item(index);
    QWidget* row = item ? list()->itemWidget(item) : nullptr;
    return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    for (int i = 0; i < list()->count(); ++i)
      if (list()->itemWidget(list()->item(i)) == child->object()) return i;
    return -1;
  }
};

// A scroll area as Qt presents it (its viewport, the containers of its
// visible scroll bars, its visible corner widget), whose children are looked
// up within the list as it is now. Qt's own takes an index at its word: a
// screen reader that counted the children while a scroll bar showed, and
// asks for the last one after the bar hid, read past the end of the list and
// crashed the application.
class ScrollAreaAccessible final : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area)
      : QAccessibleWidget(area, QAccessible::Client) {}

  QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

  bool isValid() const override {
    return QAccessibleWidget::isValid() && area() && area()->viewport();
  }

  int childCount() const override { return int(parts().size()); }

  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> now = parts();
    if (index < 0 || size_t(index) >= now.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(now[size_t(index)]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object()) return -1;
    const std::vector<QWidget*> now = parts();
    const auto found = std::find(now.begin(), now.end(), child->object());
    return found == now.end() ? -1 : int(found - now.begin());
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    if (!area() || !area()->isVisible()) return nullptr;
    for (QWidget* part : parts()) {
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(part);
    }
    return nullptr;
  }

 private:
  std::vector<QWidget*> parts() const {
    std::vector<QWidget*> out;
    QAbstractScrollArea* scroll = area();
    if (!scroll) return out;
    if (QWidget* viewport = scroll->viewport()) out.push_back(viewport);
    for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
      if (bar && bar->isVisible() && bar->parentWidget()) out.push_back(bar->parentWidget());
    }
    if (QWidget* corner = scroll->cornerWidget(); corner && corner->isVisible())
      out.push_back(corner);
    return out;
  }
};

// Closes its window on Escape and when the window, once active, loses the
// focus to another.
class PopupCloser final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::WindowActivate:
        active_ = true;
        break;
      case QEvent::Hide:
        active_ = false;
        break;
      case QEvent::WindowDeactivate:
        if (std::exchange(active_, false) && window->isVisible()) window->close();
        break;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && window->isVisible()) {
          window->close();
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  bool active_ = false;
};

// Names a scroll bar that has none when it shows, after what it scrolls: the
// nearest named widget around it, else its window's title. Qt leaves every
// scroll bar unnamed, and a screen reader then reads a bare "scroll bar".
class ScrollBarNamer final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (!bar || !bar->accessibleName().isEmpty()) return false;
    for (QWidget* around = bar->parentWidget(); around; around = around->parentWidget()) {
      if (!around->accessibleName().isEmpty()) {
        bar->setAccessibleName(around->accessibleName());
        return false;
      }
      if (around->isWindow()) {
        bar->setAccessibleName(around->windowTitle());
        return false;
      }
    }
    return false;
  }
};

// A menu open on its own: a context menu, not one under a menu bar or
// another menu (those are reached through them).
bool standaloneMenu(const QWidget* widget) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  if (!menu || !menu->isVisible()) return false;
  for (const QObject* holder : menu->menuAction()->associatedObjects()) {
    if (qobject_cast<const QMenu*>(holder) || qobject_cast<const QMenuBar*>(holder)) return false;
  }
  return true;
}

// The application as assistive technology sees it: Qt's windows, and after
// them the context menus open now. Qt lists no popup among the application's
// windows, so a context menu was out of a screen reader's reach.
class ApplicationAccessible final : public QAccessibleApplication {
 public:
  int childCount() const override {
    return QAccessibleApplication::childCount() + int(menus().size());
  }

  QAccessibleInterface* child(int index) const override {
    const int windows = QAccessibleApplication::childCount();
    if (index < windows) return QAccessibleApplication::child(index);
    const std::vector<QWidget*> open = menus();
    const size_t at = size_t(index - windows);
    return at < open.size() ? QAccessible::queryAccessibleInterface(open[at]) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const int window = QAccessibleApplication::indexOfChild(child);
    if (window >= 0 || !child) return window;
    const std::vector<QWidget*> open = menus();
    const auto found = std::find(open.begin(), open.end(), child->object());
    if (found == open.end()) return -1;
    return QAccessibleApplication::childCount() + int(found - open.begin());
  }

 private:
  static std::vector<QWidget*> menus() {
    std::vector<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (standaloneMenu(top)) out.push_back(top);
    return out;
  }
};

QAccessibleInterface* roleFactory(const QString& key, QObject* object) {
  if (object != nullptr && object == qApp && key == QLatin1String("QApplication"))
    return new ApplicationAccessible;
  // Qt asks once per class of the object's ancestry, most derived first;
  // answering for that one alone keeps the widget's own class in charge.
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  // Where Qt's plain scroll area would answer (a scroll area of no class
  // with an interface of its own), this one does.
  if ((key == QLatin1String("QScrollArea") || key == QLatin1String("QAbstractScrollArea")) &&
      !object->property(kRoleProperty).isValid()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(object))
      return new ScrollAreaAccessible(area);
  }
  if (key != QLatin1String(object->metaObject()->className())) return nullptr;
  // The accessibility cache owns the interfaces.
  if (object->property(kItemWidgetsProperty).toBool()) {
    if (auto* list = qobject_cast<QListWidget*>(object)) return new ItemWidgetListAccessible(list);
  }
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) return new NamedComboAccessible(combo);
    return nullptr;
  }
  return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()),
                            object->property(kHiddenProperty).toBool());
}

// Qt asks the factories last installed first, and QApplication installs
// Qt's own for its widgets: this one goes in on first use, once the
// application exists (every window sets roles before anything reads it).
void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    // The application's interface may have been built before the factory
    // was in place (the accessibility bridge asks for it at start-up).
    if (qApp) {
      if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(qApp);
          cached && !dynamic_cast<ApplicationAccessible*>(cached)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
      }
    }
    return true;
  }();
  (void)installed;
  // One namer for each application object, which owns it; a pointer check on
  // every later call, as roles are set for every widget built.
  static QPointer<ScrollBarNamer> namer;
  if (!namer && qApp) {
    namer = new ScrollBarNamer(qApp);
    qApp->installEventFilter(namer);
  }
}

// Qt builds and caches a widget's interface as soon as anything about it
// changes (setting a label's text does), possibly before its role was set;
// dropping that one makes the next query go through the factory.
void dropInterface(QWidget* widget) {
  if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
  }
}

}  // namespace

void installAccessibility() {
  installFactory();
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kRoleProperty, int(role));
  dropInterface(widget);
}

void hideFromAccessibility(QWidget* widget) {
  installFactory();
  widget->setProperty(kRoleProperty, int(QAccessible::Graphic));
  widget->setProperty(kHiddenProperty, true);
  dropInterface(widget);
}

void setAccessibleActions(QWidget* widget, QAccessible::Role role,
                          std::vector<AccessibleAction> actions) {
  if (ActionHolder* holder = actionsOf(widget)) {
    holder->actions = std::move(actions);
  } else {
    new ActionHolder(std::move(actions), widget);
  }
  setAccessibleRole(widget, role);
}

void setAccessibleSelected(QWidget* widget, bool selected) {
  const QVariant was = widget->property(kSelectedProperty);
  if (was.isValid() && was.toBool() == selected) return;
  widget->setProperty(kSelectedProperty, selected);
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

void makePopupWindow(QWidget* window) {
  window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint |
                         (window->parentWidget() ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint));
  window->installEventFilter(new PopupCloser(window));
}

void exposeItemWidgets(QListWidget* list) {
  installFactory();
  list->setProperty(kItemWidgetsProperty, true);
  dropInterface(list);
}

void MenuKeys::contextMenu(QWidget* widget, QContextMenuEvent* event, const Open& open) {
  event->accept();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    fromKeyboard_ = true;
    open(widget->mapToGlobal(widget->rect().center()));
    return;
  }
  open(event->globalPos());
}

bool MenuKeys::keyPress(QWidget* widget, QKeyEvent* event, const Open& open) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key != Qt::Key_Menu && !(key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) return false;
  event->accept();
  if (key == Qt::Key_Menu && std::exchange(fromKeyboard_, false)) return true;
  open(widget->mapToGlobal(widget->rect().center()));
  return true;
}

}  // namespace larkwell
