#pragma once
// The kit's automatic capture sources and the error vocabulary they share.
// The crash reporter and session replay are registered with the kit before it
// starts (replay lives in the application, since it needs the window system);
// a source that is not registered is simply not started. Error values and
// stack frames use the same JSON form as crash reports.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/json.h"

namespace larkwell::telvar {

class Client;

// An error known only by its type, code and message (the analytics sink's
// "$exception" events): reported with the type as its name and module.
class KitError : public std::runtime_error {
 public:
  KitError(std::string domain, int64_t code, const std::string& message)
      : std::runtime_error(message), domain(std::move(domain)), code(code) {}
  std::string domain;
  int64_t code;
};

namespace ErrorMapper {
// The error's type: a KitError's domain, else its demangled dynamic type.
std::string typeName(const std::exception& error);
// The error's text (its type when the text is empty) and " (Code: n)": the
// code of a KitError, a CoreError or a std::system_error, else 0.
std::string message(const std::exception& error);
// The exception values of an error and the errors nested in it
// (std::nested_exception), at most 5, the deepest first: {"type", "value"
// (message), "module" (a KitError's domain, a system error's category, else
// the type), "mechanism": {"type": `mechanism` for the given error and
// "chained" for those under it, "handled", "synthetic": false}}.
Json values(const std::exception& error, const std::string& mechanism, bool handled);
}  // namespace ErrorMapper

struct FramesAndImages {
  Json frames = Json::array();  // outermost caller first
  Json images = Json::array();  // "debug_meta" image entries
};
// Stack frames for return addresses of this process (innermost first), the
// outermost caller first: {"instruction_addr", and for an address inside a
// loaded image "image_addr", "package" and "in_app" (InApp::check), else
// "in_app": false}, with the images they fall into, each once, by address.
FramesAndImages framesAndImages(const std::vector<uint64_t>& addresses,
                                const std::vector<std::string>& includes);
// The calling thread's return addresses, the innermost first, without the
// `skip` innermost ones.
std::vector<uint64_t> returnAddresses(int skip);

// The crash reporter, as the kit's start drives it.
class CrashReporting {
 public:
  virtual ~CrashReporting() = default;
  // Installs the reporter with its report folder and the identity snapshot
  // text stored with every report; false when it could not.
  virtual bool install(const std::filesystem::path& dir, const std::string& snapshot,
                       bool debuggerAttached, bool hangs) = 0;
  // A newer snapshot text for later reports.
  virtual void setSnapshot(const std::string& snapshot) = 0;
  // The reports earlier runs stored, each deleted from the store.
  virtual std::vector<Json> drain() = 0;
  // One stored report as an error item, frames of `includes` marked in-app.
  virtual Json item(const Json& report, const std::vector<std::string>& includes) = 0;
};

// A running session replay recorder.
class ReplayCapture {
 public:
  virtual ~ReplayCapture() = default;
  // Frames captured from now on carry this screen name.
  virtual void setScreen(const std::string& name) = 0;
};
// Starts session replay for the started client (at most once a process); the
// application's starter hands the work to its own thread and returns at once.
using ReplayStarter = std::function<std::shared_ptr<ReplayCapture>(Client&)>;

// The window property that session replay covers in every frame.
inline constexpr const char* kReplayMaskProperty = "telvarReplayMask";
// The window property that exempts a view from the broad masking settings
// (credential fields and views marked to be covered inside it stay covered).
inline constexpr const char* kReplayUnmaskProperty = "telvarReplayUnmask";
// The window properties of views that paint text or pictures themselves:
// covered like a label or an image when the broad settings cover those.
inline constexpr const char* kReplayDrawsTextProperty = "telvarReplayDrawsText";
inline constexpr const char* kReplayDrawsImagesProperty = "telvarReplayDrawsImages";

// Marks a view (any object with Qt's setProperty, such as a QWidget) so that
// session replay covers its area in every frame; for rows that show or take
// credentials.
template <class View>
void replaySensitive(View& view) {
  view.setProperty(kReplayMaskProperty, true);
}

// Declares what a self-painted view draws, for session replay's broad
// masking settings.
template <class View>
void replayDraws(View& view, bool text, bool images) {
  view.setProperty(kReplayDrawsTextProperty, text);
  view.setProperty(kReplayDrawsImagesProperty, images);
}

}  // namespace larkwell::telvar
