// Redaction cost against the text's length, each text at 10 KB and at 1 MB: a
// mixed text (addresses, e-mails, tokens, paths, handles), and "x:// " followed
// by a long "a.a.a…" run, where every letter is a word boundary a web address's
// scheme could start at. The rules must stay linear, so each 1 MB case may take
// at most 120 times its 10 KB one.
#include <benchmark/benchmark.h>

#include <string>

#include "core/foundation/redactor.h"

namespace larkwell {
namespace {

std::string mixedText(std::size_t bytes) {
  static const char* const kPieces[] = {
      "Contact jane.doe+news@example.co.uk about the launch. ",
      "GET https://api.example.com/v2/items?id=5&token=abc123 failed ",
      "Authorization: Bearer eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl ",
      "copied from /home/ada/Projects/larkwell/notes.txt by @ada_l ",
      "session=0123456789abcdef0123456789abcdef while.a.long.dotted.run.of.words.went.by ",
      "plain words without anything to hide, just a sentence or two. ",
  };
  std::string text;
  text.reserve(bytes + 128);
  for (std::size_t i = 0; text.size() < bytes; ++i) text += kPieces[i % std::size(kPieces)];
  text.resize(bytes);
  return text;
}

void redactMixed(benchmark::State& state) {
  const std::string text = mixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Redactor::redact(text, std::string("/home/ada"), text.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(redactMixed)->Arg(10 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void redactDottedAfterScheme(benchmark::State& state) {
  std::string text = "x:// ";
  const auto bytes = static_cast<std::size_t>(state.range(0));
  while (text.size() < bytes) text += "a.";
  text.resize(bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Redactor::redact(text, std::nullopt, text.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(redactDottedAfterScheme)->Arg(10 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkwell
