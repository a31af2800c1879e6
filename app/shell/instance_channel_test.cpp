#include "app/shell/instance_channel.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "core/agents/instance_lock.h"
#include "core/foundation/foundation_test_support.h"

namespace larkwell {
namespace {

using namespace std::chrono_literals;
using testing::kPatience;
using testing::TempDir;

// Runs `call` on another thread while this one serves the event loop, and
// returns its result.
template <class F>
auto whileServing(F call) {
  auto future = std::async(std::launch::async, std::move(call));
  const auto deadline = std::chrono::steady_clock::now() + kPatience * 2;
  while (future.wait_for(0ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return future.get();
}

TEST(InstanceChannel, ASecondLaunchAsksTheRunningInstanceToShowItself) {
  TempDir folder;
  auto lock = InstanceLock::acquire(folder.path());
  int shown = 0;
  InstanceChannel channel([&] { ++shown; });
  ASSERT_TRUE(channel.listen(folder.path()));
  EXPECT_EQ(std::filesystem::status(InstanceChannel::socketPath(folder.path())).permissions() &
                std::filesystem::perms::others_all,
            std::filesystem::perms::none);

  EXPECT_TRUE(whileServing([&] { return InstanceChannel::askToShow(folder.path(), kPatience); }));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(whileServing([&] { return InstanceChannel::handOff(folder.path(), kPatience); }),
            InstanceChannel::Launch::handedOff);
  EXPECT_EQ(shown, 2);
}

TEST(InstanceChannel, AFreeFolderIsLeftToTheLaunch) {
  TempDir folder;
  EXPECT_FALSE(InstanceChannel::askToShow(folder.path(), 1s));
  EXPECT_EQ(InstanceChannel::handOff(folder.path(), kPatience), InstanceChannel::Launch::proceed);
  // The probe gave the lock back.
  EXPECT_TRUE(InstanceLock::acquire(folder.path()).held());
  EXPECT_EQ(InstanceChannel::handOff(folder / "missing", kPatience),
            InstanceChannel::Launch::proceed);
}

TEST(InstanceChannel, AnInstanceThatNeverAnswersIsGivenUpOn) {
  TempDir folder;
  auto lock = InstanceLock::acquire(folder.path());
  EXPECT_EQ(InstanceChannel::handOff(folder.path(), 300ms), InstanceChannel::Launch::proceed);
}

// A socket at the channel's path that takes connections, as the kernel does
// for a listener, but never answers them (a holder whose window is stuck);
// or, unlistened, a file that refuses them (one left by a crash).
int socketAt(const std::filesystem::path& path, bool listening) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd, 8), 0);
  }
  return fd;
}

TEST(InstanceChannel, AHolderThatCannotBeReachedIsGivenUpOnWithinTheLaunchsPatience) {
  static_assert(InstanceChannel::kLaunchPatience <= 2s, "a launch says what is wrong at once");
  enum class Holder { noSocket, refusingSocket, silentListener };
  for (const Holder holder : {Holder::noSocket, Holder::refusingSocket, Holder::silentListener}) {
    SCOPED_TRACE(int(holder));
    TempDir folder;
    auto lock = InstanceLock::acquire(folder.path());
    int fd = -1;
    if (holder != Holder::noSocket)
      fd = socketAt(InstanceChannel::socketPath(folder.path()), holder == Holder::silentListener);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InstanceChannel::handOff(folder.path(), InstanceChannel::kLaunchPatience),
              InstanceChannel::Launch::proceed);
    // Well short of what it once took (twenty seconds), with room for a
    // loaded machine; the lock then makes the launch say the folder is in use.
    EXPECT_LT(std::chrono::steady_clock::now() - start, InstanceChannel::kLaunchPatience + 6s);
    if (fd >= 0) ::close(fd);
  }
}

TEST(InstanceChannel, AStaleSocketIsReplacedAndAStrangeRequestRefused) {
  TempDir folder;
  {
    // A socket file whose listener is gone, as a crash leaves it.
    const auto path = InstanceChannel::socketPath(folder.path());
    ::close(socketAt(path, false));
    ASSERT_TRUE(std::filesystem::exists(path));
  }
  int shown = 0;
  InstanceChannel channel([&] { ++shown; });
  ASSERT_TRUE(channel.listen(folder.path()));

  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(InstanceChannel::socketPath(folder.path())));
  ASSERT_TRUE(socket.waitForConnected(int(std::chrono::milliseconds(kPatience).count())));
  socket.write("quit\n");
  socket.flush();
  QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState,
                           int(std::chrono::milliseconds(kPatience).count()));
  EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace larkwell
