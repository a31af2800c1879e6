/*
 * Creates and owns a QGuiApplication only when the process has none, choosing the platform first
 * because Qt reads that variable during construction.
 */
#include "core/preview/preview_host.h"

#include <QGuiApplication>

#include <cstdlib>

namespace larkwell {

struct PreviewHost::Impl {
  // QGuiApplication keeps references to its arguments for its whole life.
  int argc = 1;
  char name[9] = "larkwell";
  char* argv[2] = {name, nullptr};
  // Declared last so that it is destroyed first, while argc and argv still exist.
  std::unique_ptr<QGuiApplication> app;
};

PreviewHost::PreviewHost() {
  if (QGuiApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  impl_ = std::make_unique<Impl>();
  impl_->app = std::make_unique<QGuiApplication>(impl_->argc, impl_->argv);
}

PreviewHost::~PreviewHost() = default;

}  // namespace larkwell
