// larkwell_bench's main: the benchmarks, then the fixtures they kept, then the
// QApplication their widgets used, all before main returns. Left to the exit
// handlers, a kept window would be destroyed after Qt's thread storage.

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "bench/bench_application.h"
#include "bench/bench_support.h"

namespace larkwell::bench {
namespace {

std::unique_ptr<QApplication> theApplication;

}  // namespace

QApplication& widgetApplication() {
  if (!theApplication) {
    static int argc = 1;
    static char name[] = "larkwell_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    theApplication = std::make_unique<QApplication>(argc, argv);
  }
  return *theApplication;
}

}  // namespace larkwell::bench

int main(int argc, char** argv) {
  const int code = larkwell::bench::runBenchmarks(argc, argv);
  larkwell::bench::theApplication.reset();
  return code;
}
