#pragma once
// Accessible roles for the components' own widgets. Qt 6.4 gives a plain
// widget the role "client" and has no setter, so a painted item (a status
// label, a network mark) would not read as what it is; and a decorative
// picture must be left out altogether. Both are set once, when the widget is
// built, before anything asks for its accessible interface.
//
// Besides, Qt on Linux names a combo box by its current value whatever its
// accessible name; a combo box given one here reads by that name, its value
// staying its value.

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QListWidget;

namespace larkwell {

// Puts this file's accessible interfaces in place ahead of Qt's own, and has
// every scroll bar without a name named after what it scrolls when it shows;
// call once the QApplication exists (each function below does it too). The
// application's interface then lists, after its windows, each context menu
// open (a QMenu under no menu bar or menu), which Qt leaves out as a popup.
// Name such a menu (setAccessibleName): it has no title of its own.
void installAccessibility();

// The widget reads as `role`, named by its accessibleName() and described by
// its accessibleDescription().
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// The widget is decorative: assistive technology skips it.
void hideFromAccessibility(QWidget* widget);

// What assistive technology can do to a widget that is not a button of its
// own: one of QAccessibleActionInterface's names (pressAction(),
// showMenuAction(), toggleAction()...) and what it does.
struct AccessibleAction {
  QString name;
  std::function<void()> run;
};
// The widget reads as `role` and offers these actions, the first being its
// default; they come before the widget's own (SetFocus). The widget owns them.
void setAccessibleActions(QWidget* widget, QAccessible::Role role,
                          std::vector<AccessibleAction> actions);

// Whether the widget (an item a person can pick) reads as selected; tells
// assistive technology of a change.
void setAccessibleSelected(QWidget* widget, bool selected);

// A window shown as a popup (a panel, a small editor) that assistive
// technology lists among the application's windows, which it never does for
// a Qt::Popup: a frameless tool window, closed as a popup is, by Escape or
// when another window takes the focus. Call before showing it.
void makePopupWindow(QWidget* window);

// A list whose rows are widgets (setItemWidget) reads as a list of those
// widgets: Qt otherwise exposes the empty items and none of the widgets.
void exposeItemWidgets(QListWidget* list);

// The keys that open a widget's own menu, for a widget that handles its
// context menu events and key presses itself: the Menu key and Shift+F10 open
// the menu at the widget's centre. On X11 the Menu key comes as a keyboard
// context menu event and then as the key itself; it opens the menu once.
class MenuKeys {
 public:
  using Open = std::function<void(QPoint globalPos)>;
  // The widget's context menu event: opens the menu where the event says, or
  // at the centre for the keyboard's.
  void contextMenu(QWidget* widget, QContextMenuEvent* event, const Open& open);
  // True when the key press was one of the menu's keys (then handled).
  bool keyPress(QWidget* widget, QKeyEvent* event, const Open& open);

 private:
  bool fromKeyboard_ = false;
};

}  // namespace larkwell
