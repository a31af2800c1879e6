#pragma once
// InstanceChannel: how a second launch reaches the instance already running
// on the same data folder. Only one process may hold the folder (its store and
// scheduler), so a second launch does not fail on the folder's lock: it asks
// the running instance to show its main window, which is also the way back to
// a closed main window where the desktop has no tray, and exits.
//
// The channel is a local socket "app.sock" in the data folder, which is
// owner-only; the socket itself is made owner-only too, and a peer of another
// user is refused. The conversation is one line each way: "show", "ok".
//
// Threads: the listening side lives on the main thread; askToShow() blocks
// and is made before the application's windows exist.

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace larkwell {

class InstanceChannel final : public QObject {
  Q_OBJECT

 public:
  static std::filesystem::path socketPath(const std::filesystem::path& folder) {
    return folder / "app.sock";
  }

  // Asks the instance listening on the folder to show its main window; true
  // once it has answered, false when nobody listens or no answer came within
  // `timeout`.
  static bool askToShow(const std::filesystem::path& folder, std::chrono::milliseconds timeout);

  // How long a launch waits for an instance that holds the folder to answer:
  // long enough for one that is still starting to begin listening, short
  // enough that a launch whose hand-off cannot get through says so at once
  // (the folder's lock then tells the person the folder is in use).
  static constexpr std::chrono::milliseconds kLaunchPatience{1500};

  enum class Launch { handedOff, proceed };
  // What a launch on the folder does before it builds anything. When an
  // instance answers, it was asked to show itself: handedOff. When another
  // process holds the folder but does not answer yet (it is still starting),
  // the question is repeated for up to `patience`; no single question waits
  // past it. Otherwise (no other instance, or one that never answers):
  // proceed, and the folder's lock decides.
  static Launch handOff(const std::filesystem::path& folder, std::chrono::milliseconds patience);

  // Runs `show` for every request that arrives once listening.
  explicit InstanceChannel(std::function<void()> show, QObject* parent = nullptr);
  ~InstanceChannel() override;

  // Listens on the folder; the caller holds the folder's lock, so a socket
  // file left there is stale and replaced. False, with a warning, when it
  // cannot listen (the folder's path too long for a socket, say).
  bool listen(const std::filesystem::path& folder);
  bool isListening() const;

 private:
  void accept();
  void serve(QLocalSocket* socket);

  std::function<void()> show_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace larkwell
