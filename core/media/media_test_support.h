#pragma once
// Small real media files for tests that import or read them: a photo encoded
// by the fitter's own codecs and a clip made by the ffmpeg program (installed
// with the build's packages). Each returns the file it wrote.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/media/media_fitter.h"

extern char** environ;

namespace larkwell::testing {

// A `width` x `height` photo, PNG whatever the file's extension says.
inline std::filesystem::path writePhoto(const std::filesystem::path& file, int width = 4,
                                        int height = 3) {
  auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(width) * size_t(height) * 4, 200);
  const auto bytes = MediaFitter::png(Bitmap{width, height, std::move(pixels)});
  std::ofstream(file, std::ios::binary) << bytes.value_or("");
  return file;
}

// A 64 x 48 clip of `seconds` in the container the extension names; false when
// the program could not make it.
inline bool writeClip(const std::filesystem::path& file, double seconds = 0.5) {
  std::vector<std::string> argv = {
      "ffmpeg",   "-nostdin", "-v",
      "error",    "-y",       "-f",
      "lavfi",    "-i",       "testsrc=duration=" + std::to_string(seconds) + ":rate=10:size=64x48",
      "-pix_fmt", "yuv420p",  file.string()};
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace larkwell::testing
