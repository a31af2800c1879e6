// A crash report of 40 threads of 64 frames mapped into its error item, next
// to parsing the report's JSON text alone, which every drained report costs
// anyway. The mapping may take at most twice the parse's time.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "core/foundation/json.h"
#include "telemetry/crash_mapping.h"

namespace larkwell {
namespace {

// Built once, by the lambda that initialises the static on the first call, and handed out by const
// reference, so both benchmarks work from one identical report.
const Json& crashBenchReport() {
  static const Json report = [] {
    Json images = Json::array();
    // Images start 0x1000000 apart but are 0x800000 long, so their ranges never overlap: image 1
    // ends at 0x7f0001800000 and image 2 starts at 0x7f0002000000.
    for (int i = 0; i < 24; ++i)
      images.push_back({{"image_addr", 0x7f0000000000ull + static_cast<uint64_t>(i) * 0x1000000},
                        {"image_size", 0x800000},
                        {"image_vmaddr", 0},
                        {"name", fmt::format("/usr/lib/x86_64-linux-gnu/libpart{}.so.1", i)},
                        {"uuid", fmt::format("{:040x}", i + 1)},
                        {"cpu_type", 0x1000007},
                        {"cpu_subtype", 3}});
    images[0]["name"] = "/opt/larkwell/bin/larkwell";
    Json threads = Json::array();
    for (int t = 0; t < 40; ++t) {
      Json contents = Json::array();
      for (int f = 0; f < 64; ++f) {
        // Repeats the address formula of the images above, so the two must change together or
        // frames fall outside every listed image. Thread 3, frame 30 gives 33 % 24 = 9, hence
        // image 0x7f0009000000 and instruction 0x7f0009001780.
        const uint64_t image = 0x7f0000000000ull + static_cast<uint64_t>((t + f) % 24) * 0x1000000;
        contents.push_back({{"instruction_addr", image + 0x1000 + static_cast<uint64_t>(f) * 0x40},
                            {"object_addr", image},
                            {"object_name", fmt::format("libpart{}.so.1", (t + f) % 24)},
                            {"symbol_name", fmt::format("function_{}_{}", t, f)},
                            {"symbol_addr", image + 0x1000 + static_cast<uint64_t>(f) * 0x40 - 8}});
      }
      // Only thread 3 is marked crashed, and it is the current one too.
      threads.push_back({{"index", t},
                         {"name", fmt::format("worker-{}", t)},
                         {"crashed", t == 3},
                         {"current_thread", t == 3},
                         {"backtrace", {{"contents", std::move(contents)}}}});
    }
    // "telvar" holds JSON as a string, so parsing the report yields it as plain text and leaves
    // its inner fields undecoded.
    return Json{
        {"report",
         {{"id", "0190d1a2-3b4c-7d5e-8f60-718293a4b5c6"}, {"timestamp", 1767225600123456}}},
        {"system",
         {{"system_name", "Linux"},
          {"system_version", "6.1.0"},
          {"os_version", "6.1.0-18-amd64"},
          {"machine", "ThinkPad X1"},
          {"cpu_arch", "x86_64"},
          {"CFBundleExecutablePath", "/opt/larkwell/bin/larkwell"},
          {"CFBundleExecutable", "larkwell"}}},
        {"crash",
         {{"error",
           {{"type", "signal"},
            {"reason", ""},
            {"signal",
             {{"signal", 11}, {"name", "SIGSEGV"}, {"code", 1}, {"code_name", "SEGV_MAPERR"}}},
            {"address", 16}}},
          {"threads", std::move(threads)}}},
        {"binary_images", std::move(images)},
        {"user", {{"telvar", R"({"distinct_id":"u-1","breadcrumbs":[]})"}}}};
  }();
  return report;
}

void crashReportMapped(benchmark::State& state) {
  // Fetched before the loop, so a first call that has to build the report is not timed.
  const Json& report = crashBenchReport();
  const std::vector<std::string> includes{"LarkwellCore", "larkwell"};
  for (auto _ : state) benchmark::DoNotOptimize(telvar::CrashMapping::item(report, includes));
}
BENCHMARK(crashReportMapped)->Unit(benchmark::kMillisecond);

void crashReportParsedRival(benchmark::State& state) {
  // Serialised once outside the loop, so only parsing is measured.
  const std::string text = crashBenchReport().dump();
  // The parsed tree is a temporary, so freeing it counts in each iteration as well.
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
}
BENCHMARK(crashReportParsedRival)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
