#pragma once
// Accessible roles for the components' own widgets. Qt 6.4 gives a plain
// widget the role "client" and has no setter, so a painted item (a status
// label, a network mark) would not read as what it is; and a decorative
// picture must be left out altogether. Both are set once, when the widget is
// built, before anything asks for its accessible interface.

#include <QAccessible>
#include <QWidget>

namespace larkwell {

// The widget reads as `role`, named by its accessibleName() and described by
// its accessibleDescription().
void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// The widget is decorative: assistive technology skips it.
void hideFromAccessibility(QWidget* widget);

}  // namespace larkwell
