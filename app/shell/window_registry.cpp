/*
 * Keeps one entry per identifier, with a factory and a QPointer to the window it built. open()
 * builds on demand; a window deleted by closing clears its pointer, so the next open() builds
 * another.
 */
#include "app/shell/window_registry.h"

#include "app/ui/screen_placement.h"

namespace larkwell {

WindowRegistry::~WindowRegistry() {
  destroyAll();
}

void WindowRegistry::add(const QString& id, Factory factory, Lifetime lifetime) {
  entries_[id] = Entry{std::move(factory), lifetime, nullptr};
}

QWidget* WindowRegistry::open(const QString& id) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return nullptr;
  auto& entry = found->second;
  if (!entry.window) {
    entry.window = entry.factory();
    // The entry keeps its factory, so a later open() tries again.
    if (!entry.window) return nullptr;
    entry.window->setAttribute(Qt::WA_DeleteOnClose, entry.lifetime == Lifetime::fresh);
    fitOnScreen(entry.window);
  }
  QWidget* window = entry.window;
  // show() alone would leave a minimized window minimized.
  if (window->isMinimized()) window->showNormal();
  window->show();
  // Opened or restored, within the screen's available area (the screen may
  // have changed since it was last shown).
  fitOnScreen(window);
  fitOnceFramed(window);
  window->raise();
  window->activateWindow();
  return window;
}

QWidget* WindowRegistry::window(const QString& id) const {
  const auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : found->second.window.data();
}

void WindowRegistry::destroyAll() {
  for (auto& [id, entry] : entries_) {
    if (entry.window) {
      // Deleting clears the QPointer, so the destructor's call after an earlier destroyAll()
      // doesn't delete the window twice.
      delete entry.window.data();
    }
  }
}

}  // namespace larkwell
