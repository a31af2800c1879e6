#include <fstream>

#include <gtest/gtest.h>

#include "core/contract/engine_protocol_adapters.h"
#include "core/engine/engine_client.h"
#include "core/engine/engine_test_support.h"
#include "core/foundation/ids.h"

namespace larkwell {
namespace {

using testing::kClock;

namespace fs = std::filesystem;

// The stand-in engine installs an adapter folder only when the bundle, the
// manifest and the manifest's signature are all there.
TEST(StandinEngineAdapters, RefusesAFolderWithoutASignedManifest) {
  const fs::path dir = fs::temp_directory_path() / ("lw-standin-adapters-" + Ids::uuid());
  fs::create_directories(dir);
  testing::Recorder recorder;
  auto client =
      EngineClient::create(testing::standinPath(), {}, testing::standinEnvironment(Json::object()),
                           recorder.handlers(), kClock);
  client->start();
  auto install = [&] {
    return client->call<EngineAdaptersInstallResult>(EngineMethodName::adaptersInstall,
                                                     EngineAdaptersInstallParams{dir.string()},
                                                     std::chrono::seconds(20));
  };
  auto write = [&](const char* name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the engine is asked to read it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };

  write("bundle.js", "export {};");
  EXPECT_EQ(install().message, "The adapter manifest is missing.");
  write("manifest.json", "{}");
  EXPECT_EQ(install().message, "The adapter manifest is not signed.");
  // An empty signature file counts as no signature; the file's presence alone is not enough.
  write("manifest.sig", "");
  EXPECT_FALSE(install().ok);
  write("manifest.sig", "signature");
  const auto installed = install();
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(installed.message, "The network adapters were installed.");

  client->stop(std::chrono::milliseconds(0));
  // The exit is awaited before the folder is removed, so the engine is not still using it.
  EXPECT_TRUE(recorder.waitForExit());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace larkwell
