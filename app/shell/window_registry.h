#pragma once
// The application's windows by identifier ("main", "feedback", "settings"):
// each exists at most once, and opening one that exists shows it, raises it
// and activates it. A kept window (the main window) is hidden by closing and
// shown again as it was; a fresh window (feedback) is deleted by closing and
// built anew, with fresh content, when it is opened next.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace larkwell {

class WindowRegistry {
 public:
  enum class Lifetime { kept, fresh };
  // Builds the window: a top-level widget without a parent.
  using Factory = std::function<QWidget*()>;

  WindowRegistry() = default;
  ~WindowRegistry();
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  void add(const QString& id, Factory factory, Lifetime lifetime);
  // Builds the window when needed, then shows, raises and activates it.
  QWidget* open(const QString& id);
  // The window when it exists (open or, if kept, hidden), else null.
  QWidget* window(const QString& id) const;
  // Closes every window the registry built, then deletes them.
  void destroyAll();

 private:
  struct Entry {
    Factory factory;
    Lifetime lifetime = Lifetime::kept;
    QPointer<QWidget> window;
  };
  std::map<QString, Entry> entries_;
};

}  // namespace larkwell
