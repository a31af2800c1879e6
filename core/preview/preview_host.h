#pragma once
// PreviewHost: what a process needs before it can draw previews. Drawing text
// needs the one QGuiApplication of the process; a process without a user
// interface (the core on its own, a test) makes one here, on the "offscreen"
// platform unless another is set. Create it on the main thread, before any
// drawing, and keep it while previews are drawn. Free of Qt, so the service and
// its tests need not compile against it.

#include <memory>

namespace larkwell {

class PreviewHost {
 public:
  // Makes the QGuiApplication unless the process already has one, in which
  // case the host owns nothing.
  PreviewHost();
  ~PreviewHost();
  PreviewHost(const PreviewHost&) = delete;
  PreviewHost& operator=(const PreviewHost&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace larkwell
