#pragma once
// The QApplication of larkwell_bench's widget benchmarks: made on first use,
// owned by the program's main, and destroyed after every kept fixture (see
// bench::keep), so no widget outlives it.

class QApplication;

namespace larkwell::bench {

QApplication& widgetApplication();

}  // namespace larkwell::bench
