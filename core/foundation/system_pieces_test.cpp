// The owned file descriptor, the errno helper and the signal-name table.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "core/foundation/errno_error.h"
#include "core/foundation/signal_names.h"
#include "core/foundation/unique_fd.h"

namespace larkwell {
namespace {

// F_GETFD changes nothing and fails on a closed number. A closed number can be reused by the next
// open, so ask before opening anything else.
bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Call only with an open descriptor: on failure fcntl returns -1, whose bits include FD_CLOEXEC.
bool closesOnExec(int fd) {
  return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

TEST(UniqueFd, OwnsOneDescriptorAndClosesItOnce) {
  auto pipe = makePipe();
  // Kept as plain numbers, because the owners no longer hold them after the moves below.
  const int r = pipe.read.get();
  const int w = pipe.write.get();
  EXPECT_TRUE(closesOnExec(r));
  EXPECT_TRUE(closesOnExec(w));

  UniqueFd moved = std::move(pipe.read);
  EXPECT_FALSE(pipe.read);
  EXPECT_EQ(moved.get(), r);
  moved = std::move(pipe.write);  // the read end closes, the write end moves in
  EXPECT_FALSE(isOpen(r));
  EXPECT_EQ(moved.get(), w);
  const int released = moved.release();
  EXPECT_FALSE(moved);
  EXPECT_TRUE(isOpen(released));
  { UniqueFd again(released); }
  EXPECT_FALSE(isOpen(released));

  // The flags passed here lack O_CLOEXEC, so openFd itself has to add it.
  const UniqueFd file = openFd("/dev/null", O_RDONLY);
  EXPECT_TRUE(closesOnExec(file.get()));
}

TEST(ErrnoError, NamesTheOperationAndKeepsTheCode) {
  try {
    openFd("/nonexistent/larkwell", O_RDONLY);
    // Reached only when openFd does not throw; without it the test would then pass unnoticed.
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(std::string(e.what()),
              "Cannot open /nonexistent/larkwell: " + std::generic_category().message(ENOENT));
  }
  EXPECT_THROW(throwErrno(EACCES, "x"), std::system_error);
}

TEST(SignalNames, NamesAndNumbersComeFromTheSystem) {
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGKILL, SIGSEGV, SIGPIPE, SIGTERM, SIGUSR1}) {
    const auto name = signalName(signal);
    ASSERT_TRUE(name) << signal;
    EXPECT_EQ(signalNumber(*name), signal);
  }
  EXPECT_EQ(signalName(SIGKILL), "SIGKILL");
  // Signal 0 is no real signal; kill() uses it only to test whether a process exists.
  EXPECT_FALSE(signalName(0));
  EXPECT_FALSE(signalNumber("sigkill"));
  EXPECT_FALSE(signalNumber("KILL"));
}

}  // namespace
}  // namespace larkwell
