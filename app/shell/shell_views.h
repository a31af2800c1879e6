#pragma once
// The views of the other areas that the shell hosts: the schedule and
// research details, the sheets (composer, onboarding, add-account), the
// settings and feedback windows. The areas are built after the shell, so the
// application hands their makers in; a maker left empty gets a blank stand-in
// with the window title and accessible name its place needs.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/model/model_types.h"
#include "core/contract/enums.h"

namespace larkwell {

class AppModel;
struct ShellContext;

struct ShellViews {
  // The detail column while the sidebar shows the schedule (the view reads
  // the filter from the model, and "now" from the context's clock).
  std::function<QWidget*(ShellContext&, QWidget* parent)> schedule;
  std::function<QWidget*(AppModel&, ResearchSection, QWidget* parent)> research;
  // The inspector column beside the schedule (it follows the model's selection).
  std::function<QWidget*(AppModel&, QWidget* parent)> inspector;
  // Sheets: dialogs the shell shows window-modal over the main window and
  // deletes once they close.
  std::function<QDialog*(AppModel&, const ComposerRequest&, QWidget* parent)> composer;
  std::function<QDialog*(AppModel&, QWidget* parent)> onboarding;
  std::function<QDialog*(AppModel&, std::optional<Network> initial, QWidget* parent)> addAccount;
  // Top-level windows' contents.
  std::function<QWidget*(AppModel&)> settings;
  std::function<QWidget*(AppModel&)> feedback;
};

// The makers given, with a stand-in for each one left empty.
ShellViews withStandIns(ShellViews views);

}  // namespace larkwell
