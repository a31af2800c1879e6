#include "core/engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/foundation/errno_error.h"
#include "core/foundation/unique_fd.h"

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace larkwell {

namespace {

UniqueFd makeEventFd() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throwLastErrno("Cannot create an event descriptor");
  return UniqueFd(fd);
}

void signalEventFd(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void drainEventFd(int fd) {
  uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(fd, &value, sizeof value);
}

int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool pidfdSendSignal(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// Poll timeouts are cut into slices so that boot-clock deadlines are seen promptly
// after the computer wakes.
int pollTimeoutMs(const AppClock& clock, std::optional<MonotonicTime> due) {
  constexpr int kSliceMs = 500;
  if (!due) return kSliceMs;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - clock.monotonic()).count();
  if (left <= 0) return 0;
  return left < kSliceMs ? static_cast<int>(left) : kSliceMs;
}

// The spawn attribute and file actions, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

struct ChildProcess::Impl {
  explicit Impl(const AppClock& c) : clock(c) {}
  const AppClock& clock;
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd stdoutFd;
  UniqueFd stderrFd;
  UniqueFd stopReadersFd;  // readable once the readers are to stop
  UniqueFd wakeWaiterFd;   // wakes the waiter to look at its schedule
  UniqueFd inputWakeFd;    // wakes a writer blocked on a full pipe when input closes
  Handlers handlers;

  // Standard input: one writer at a time.
  std::timed_mutex inputMutex;
  UniqueFd stdinFd;  // guarded by inputMutex
  std::atomic<bool> inputClosing{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool exited = false;
  ChildExit exit;
  int readersEnded = 0;
  std::optional<MonotonicTime> termDue;
  std::optional<MonotonicTime> killDue;
  bool destroying = false;

  std::atomic<bool> handlersOff{false};

  std::thread stdoutThread;
  std::thread stderrThread;
  std::thread waiterThread;

  void readLoop(int fd, const std::function<void(std::string_view)>& onData,
                const std::function<void()>& onEnd) {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopReadersFd.get(), POLLIN, 0}};
      const int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0 || handlersOff) break;
      if (fds[0].revents == 0) continue;
      const auto n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        if (onData && !handlersOff) onData(std::string_view(buffer.data(), size_t(n)));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (onEnd && !handlersOff) onEnd();
      break;
    }
    std::lock_guard lock(mutex);
    ++readersEnded;
    changed.notify_all();
  }

  void waitLoop() {
    bool killSentForDestroy = false;
    for (;;) {
      std::optional<MonotonicTime> due;
      bool destroyNow = false;
      {
        std::lock_guard lock(mutex);
        due = termDue;
        if (killDue && (!due || *killDue < *due)) due = killDue;
        destroyNow = destroying;
      }
      if (destroyNow && !killSentForDestroy) {
        pidfdSendSignal(pidfd.get(), SIGKILL);
        killSentForDestroy = true;
      }
      pollfd fds[2] = {{pidfd.get(), POLLIN, 0}, {wakeWaiterFd.get(), POLLIN, 0}};
      const int r = ::poll(fds, 2, pollTimeoutMs(clock, due));
      if (r < 0 && errno != EINTR) break;
      if (r > 0 && fds[1].revents != 0) drainEventFd(wakeWaiterFd.get());
      if (r > 0 && fds[0].revents != 0) {
        siginfo_t info{};
        int rc;
        do {
          rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &info,
                        WEXITED);
        } while (rc != 0 && errno == EINTR);
        ChildExit result;
        if (rc == 0) {
          result.signaled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
          result.status = info.si_status;
        } else {
          result.status = -1;
        }
        {
          std::lock_guard lock(mutex);
          exited = true;
          exit = result;
          termDue.reset();
          killDue.reset();
          changed.notify_all();
        }
        if (handlers.onExit && !handlersOff) handlers.onExit(result);
        return;
      }
      // Scheduled termination.
      const auto now = clock.monotonic();
      std::optional<int> send;
      {
        std::lock_guard lock(mutex);
        if (termDue && now >= *termDue) {
          termDue.reset();
          send = SIGTERM;
        } else if (killDue && now >= *killDue && !termDue) {
          killDue.reset();
          send = SIGKILL;
        }
      }
      if (send) pidfdSendSignal(pidfd.get(), *send);
    }
  }

  void closeInput() {
    inputClosing = true;
    signalEventFd(inputWakeFd.get());
    std::lock_guard lock(inputMutex);
    stdinFd.reset();
  }
};

std::unique_ptr<ChildProcess> ChildProcess::spawn(const Options& options, Handlers handlers,
                                                  const AppClock& clock) {
  auto impl = std::make_shared<Impl>(clock);
  impl->handlers = std::move(handlers);

  auto in = makePipe();
  auto out = makePipe();
  auto err = makePipe();
  impl->stopReadersFd = makeEventFd();
  impl->wakeWaiterFd = makeEventFd();
  impl->inputWakeFd = makeEventFd();

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
  // Whatever the application holds open without close-on-exec stays with it.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const std::string program = options.executable.string();
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  char** envArray = environ;
  if (options.environment) {
    for (const auto& [k, v] : *options.environment) envStore.push_back(k + "=" + v);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    envArray = envp.data();
  }

  pid_t pid = -1;
  const int rc =
      ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envArray);
  if (rc != 0) throwErrno(rc, fmt::format("Cannot launch {}", program));

  // The child has not been reaped, so its identifier cannot have been reused yet.
  const int pidfd = pidfdOpen(pid);
  if (pidfd < 0) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) {
    }
    throwErrno(error, "Cannot watch the launched process");
  }
  impl->pid = pid;
  impl->pidfd.reset(pidfd);

  in.read.reset();
  out.write.reset();
  err.write.reset();
  ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
  impl->stdinFd = std::move(in.write);
  impl->stdoutFd = std::move(out.read);
  impl->stderrFd = std::move(err.read);

  impl->stdoutThread = std::thread([impl] {
    impl->readLoop(impl->stdoutFd.get(), impl->handlers.onStdout, impl->handlers.onStdoutEnd);
  });
  impl->stderrThread = std::thread([impl] {
    impl->readLoop(impl->stderrFd.get(), impl->handlers.onStderr, impl->handlers.onStderrEnd);
  });
  impl->waiterThread = std::thread([impl] { impl->waitLoop(); });
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  impl_->handlersOff = true;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->destroying = true;
  }
  signalEventFd(impl_->stopReadersFd.get());
  signalEventFd(impl_->wakeWaiterFd.get());
  impl_->closeInput();
  // A handler may destroy the handle from one of these threads; that thread
  // keeps the shared state alive and ends right after its handler returns.
  for (auto* t : {&impl_->stdoutThread, &impl_->stderrThread, &impl_->waiterThread}) {
    if (!t->joinable()) continue;
    if (t->get_id() == std::this_thread::get_id())
      t->detach();
    else
      t->join();
  }
}

pid_t ChildProcess::pid() const {
  return impl_->pid;
}

bool ChildProcess::running() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->exited;
}

std::optional<ChildExit> ChildProcess::exitStatus() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->exited) return std::nullopt;
  return impl_->exit;
}

ChildProcess::WriteResult ChildProcess::writeInput(std::string_view bytes, MonotonicTime deadline) {
  auto& impl = *impl_;
  std::unique_lock lock(impl.inputMutex, std::defer_lock);
  for (;;) {
    if (lock.try_lock_for(std::chrono::milliseconds(pollTimeoutMs(impl.clock, deadline)))) break;
    if (impl.inputClosing) return WriteResult::failed;
    if (impl.clock.monotonic() >= deadline) return WriteResult::timedOut;
  }
  if (!impl.stdinFd || impl.inputClosing) return WriteResult::failed;
  const int fd = impl.stdinFd.get();
  size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return WriteResult::failed;
    if (impl.clock.monotonic() >= deadline) {
      // A half-written line would corrupt every later message: end the stream.
      if (done > 0) impl.stdinFd.reset();
      return WriteResult::timedOut;
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {impl.inputWakeFd.get(), POLLIN, 0}};
    const int r = ::poll(fds, 2, pollTimeoutMs(impl.clock, deadline));
    if (r < 0 && errno != EINTR) return WriteResult::failed;
    if (impl.inputClosing) return WriteResult::failed;
    if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WriteResult::failed;
  }
  return WriteResult::ok;
}

void ChildProcess::closeInput() {
  impl_->closeInput();
}

bool ChildProcess::sendSignal(int signal) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exited) return false;
  }
  // Until the waiter reaps the child the pidfd names exactly this process.
  return pidfdSendSignal(impl_->pidfd.get(), signal);
}

void ChildProcess::terminateAfter(std::chrono::milliseconds grace,
                                  std::chrono::milliseconds killAfter) {
  const auto now = impl_->clock.monotonic();
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exited) return;
    const auto term = now + grace;
    const auto kill = term + killAfter;
    if (!impl_->termDue || term < *impl_->termDue) impl_->termDue = term;
    if (!impl_->killDue || kill < *impl_->killDue) impl_->killDue = kill;
  }
  signalEventFd(impl_->wakeWaiterFd.get());
}

bool ChildProcess::waitForExit(MonotonicTime deadline) const {
  std::unique_lock lock(impl_->mutex);
  return waitUntil(impl_->clock, impl_->changed, lock, deadline, [&] { return impl_->exited; });
}

bool ChildProcess::waitForOutputEnd(MonotonicTime deadline) const {
  std::unique_lock lock(impl_->mutex);
  return waitUntil(impl_->clock, impl_->changed, lock, deadline,
                   [&] { return impl_->readersEnded >= 2; });
}

void ChildProcess::stopReading() {
  signalEventFd(impl_->stopReadersFd.get());
}

}  // namespace larkwell
