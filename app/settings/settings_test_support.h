#pragma once
// Helpers for the settings and feedback views' tests: a model with a real
// runtime on its own folders (the stand-in engine, started on request), its
// Qt signals, a fixed clock and the context the views are built with, and a
// wait that runs both Qt's events and the model's main-thread tasks.

#include <functional>
#include <memory>

#include "app/model/model_test_support.h"
#include "app/shell/shell_context.h"
#include "app/ui/ui_test_support.h"

namespace larkwell::testing {

class ViewWorld {
 public:
  ViewWorld();
  ~ViewWorld();

  // Starts the runtime and waits until the engine runs.
  void startEngine();
  // Runs Qt's events and the model's tasks until `done()` holds or a
  // generous deadline passes; answers done().
  bool waitFor(const std::function<bool()>& done);
  // Runs what is ready now, both queues.
  void settle();

  CoreService& service() { return *model->runtime()->service(); }

  ModelHarness harness;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<AppModelSignals> signals;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<ShellContext> context;
  RecordingClipboard clipboard;
  std::vector<QString> opened;  // windows asked for by identifier
};

}  // namespace larkwell::testing
