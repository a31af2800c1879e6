#include "app/shell/instance_channel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/agents/instance_lock.h"
#include "core/agents/peer_check.h"
#include "core/agents/socket_server.h"

namespace larkwell {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kOk[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxLine = 64;

QString nativePath(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace

bool InstanceChannel::askToShow(const std::filesystem::path& folder,
                                std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  QLocalSocket socket;
  socket.connectToServer(nativePath(socketPath(folder)));
  if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
  socket.write(kShow);
  if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  QByteArray reply;
  while (!reply.contains('\n') && reply.size() <= kMaxLine) {
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
    reply += socket.readAll();
  }
  return reply == kOk;
}

InstanceChannel::Launch InstanceChannel::handOff(const std::filesystem::path& folder,
                                                 std::chrono::milliseconds patience) {
  using namespace std::chrono_literals;
  const QDeadlineTimer deadline(patience);
  for (;;) {
    // An instance that takes the connection but does not answer (its window
    // busy, or stopped in a debugger) costs what is left of the patience, not
    // more; a short floor still gives a busy one a moment on the last try.
    const auto left = std::chrono::milliseconds(deadline.remainingTime());
    if (askToShow(folder, std::max<std::chrono::milliseconds>(left, 100ms)))
      return Launch::handedOff;
    try {
      InstanceLock::acquire(folder).release();
      return Launch::proceed;
    } catch (const AlreadyRunning&) {
      // Another instance holds the folder and does not listen yet.
    } catch (const std::exception&) {
      // No folder or no lock file yet: the model reports what is wrong.
      return Launch::proceed;
    }
    if (deadline.hasExpired()) return Launch::proceed;
    std::this_thread::sleep_for(100ms);
  }
}

InstanceChannel::InstanceChannel(std::function<void()> show, QObject* parent)
    : QObject(parent), show_(std::move(show)) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const std::filesystem::path& folder) {
  const auto path = nativePath(socketPath(folder));
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    qWarning("Larkwell: a second launch cannot reach this instance: %s",
             qUtf8Printable(server_->errorString()));
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceChannel::accept);
  return true;
}

bool InstanceChannel::isListening() const {
  return server_ && server_->isListening();
}

void InstanceChannel::accept() {
  while (auto* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto uid = Integrity::peerUID(int(socket->socketDescriptor()));
    if (!uid || *uid != ::getuid()) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
    if (socket->bytesAvailable() > 0) serve(socket);
  }
}

void InstanceChannel::serve(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
    return;
  }
  const auto line = socket->readLine(kMaxLine + 1);
  if (line != kShow) {
    socket->abort();
    return;
  }
  if (show_) show_();
  socket->write(kOk);
  socket->disconnectFromServer();
}

}  // namespace larkwell
