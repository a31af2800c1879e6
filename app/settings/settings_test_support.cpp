/*
 * Builds the model, its signals and the view context over one harness, and drives them by hand.
 * Both waits alternate Qt's events, deferred deletes and the harness's main-thread tasks, because
 * work in one queue can post to another.
 */
#include "app/settings/settings_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace larkwell::testing {

ViewWorld::ViewWorld()
    : model(std::make_unique<AppModel>(harness.setup())),
      signals(std::make_unique<AppModelSignals>(*model)),
      clock(std::make_shared<ManualClock>(Timestamp::fromMillis(1772568300000))) {
  EXPECT_TRUE(model->runtime()) << model->startupError().value_or("");
  context = std::make_unique<ShellContext>(ShellContext{
      *model, *signals, clock, [this](const QString& id) { opened.push_back(id); }, [] {}});
}

ViewWorld::~ViewWorld() {
  // The context refers to the signals and the model, and the signals to the model, so they go in
  // this order.
  context.reset();
  signals.reset();
  model.reset();
}

void ViewWorld::startEngine() {
  model->start();
  ASSERT_TRUE(waitFor([&] { return model->engineHealth().state == EngineState::running; }));
}

void ViewWorld::settle() {
  // Work done in one round may queue more for the next.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    harness.main->runPending();
  }
}

bool ViewWorld::waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    harness.main->runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace larkwell::testing
