#include "app/ui/accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>

namespace larkwell {

namespace {

constexpr const char* kRoleProperty = "_lw_accessibleRole";
constexpr const char* kHiddenProperty = "_lw_accessibleHidden";

class RoleAccessible final : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* widget, QAccessible::Role role, bool hidden)
      : QAccessibleWidget(widget, role), hidden_(hidden) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (hidden_) state.invisible = true;
    return state;
  }

 private:
  bool hidden_;
};

QAccessibleInterface* roleFactory(const QString& key, QObject* object) {
  // Qt asks once per class of the object's ancestry, most derived first;
  // answering for that one alone keeps the widget's own class in charge.
  if (object == nullptr || !object->isWidgetType() ||
      key != QLatin1String(object->metaObject()->className())) {
    return nullptr;
  }
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  // The accessibility cache owns the interface.
  return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()),
                            object->property(kHiddenProperty).toBool());
}

void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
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

}  // namespace larkwell
