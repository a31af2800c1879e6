#include "core/engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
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

// The poll() timeout until `due`: none at all (-1) when nothing is due. poll()
// times out on CLOCK_MONOTONIC, which stops while the computer sleeps, so a
// waiter with a deadline is registered with the clock, which wakes it through
// its event descriptor after a resume or any other move of the clock.
int pollTimeoutMs(const AppClock& clock, std::optional<MonotonicTime> due) {
  if (!due) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - clock.monotonic()).count();
  if (left <= 0) return 0;
  return left < std::numeric_limits<int>::max() ? static_cast<int>(left)
                                                : std::numeric_limits<int>::max();
}

// A poll() waiter that the clock wakes through an event descriptor.
class EventFdWaiter final : public AppClock::Waiter {
 public:
  explicit EventFdWaiter(int fd) : fd_(fd) {}
  void wake() override { signalEventFd(fd_); }

 private:
  int fd_;
};

// What the child needs between fork and exec, all of it made beforehand: the
// forked child may not allocate, since the parent has other threads.
struct Launch {
  const char* program;
  char* const* argv;
  char* const* envp;
  int stdio[3];  // the child's ends of the three pipes
};

void reap(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) {
  }
}

// Closes the open descriptors from `first` to `last`.
void closeRange(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  // Kernels without close_range: one by one, up to the descriptor limit.
  rlimit limit{};
  unsigned end = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < end)
    end = static_cast<unsigned>(limit.rlim_cur);
  for (unsigned fd = first; fd <= last && fd < end; ++fd) ::close(static_cast<int>(fd));
}

// Hands the failed step's errno to the parent and ends the forked child.
[[noreturn]] void failChild(int statusFd) {
  const int error = errno;
  [[maybe_unused]] const auto n = ::write(statusFd, &error, sizeof error);
  ::_exit(127);
}

// The forked child up to exec: async-signal-safe calls only. A failure is
// reported as its errno on `statusFd`, which a successful exec closes.
[[noreturn]] void execChild(const Launch& launch, pid_t parent, int statusFd) {
  // An engine that ignores its closed input must still end when the application
  // is killed outright, even one that ignores SIGTERM: a survivor would share the
  // browser profiles with the next launch's engine. The signal comes when the
  // forking thread ends: that is the waiter, which ends only after it has reaped
  // this child.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failChild(statusFd);
  // A parent that died before the line above sends no signal.
  if (::getppid() != parent) ::_exit(EXIT_FAILURE);

  // Nothing may be overwritten by the descriptors moved onto 0, 1 and 2.
  if (statusFd < 3 && (statusFd = ::fcntl(statusFd, F_DUPFD_CLOEXEC, 3)) < 0) ::_exit(127);
  int stdio[3] = {launch.stdio[0], launch.stdio[1], launch.stdio[2]};
  for (int& fd : stdio) {
    if (fd < 3 && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) failChild(statusFd);
  }
  for (int target = 0; target < 3; ++target) {
    if (::dup2(stdio[target], target) < 0) failChild(statusFd);
  }
  // Whatever the application holds open without close-on-exec stays with it.
  closeRange(3, static_cast<unsigned>(statusFd) - 1);
  closeRange(static_cast<unsigned>(statusFd) + 1, ~0U);

  // Default dispositions (an ignored signal would survive exec) and an empty
  // mask, whatever the application had.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &byDefault, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);

  ::execve(launch.program, launch.argv, launch.envp);
  failChild(statusFd);
}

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
  UniqueFd writerClockFd;  // wakes a blocked writer to read the clock again
  Handlers handlers;

  // Standard input: one writer at a time.
  std::timed_mutex inputMutex;
  UniqueFd stdinFd;  // guarded by inputMutex
  std::atomic<bool> inputClosing{false};

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  // How the launch went: empty until the waiter has tried, then 0 or an errno.
  std::optional<int> launchError;
  bool watchFailed = false;  // the errno is pidfd_open's, not the launch's
  bool exited = false;
  ChildExit exit;
  int readersEnded = 0;
  bool readersStarted = false;  // the output descriptors are in place
  // Per output stream (0 standard output, 1 standard error): whether its reader
  // holds bytes it has taken from the pipe but not yet handed over, and whether
  // it has ended.
  bool readerBusy[2] = {false, false};
  bool readerEnded[2] = {false, false};
  std::optional<MonotonicTime> termDue;
  std::optional<MonotonicTime> killDue;
  bool destroying = false;

  std::atomic<bool> handlersOff{false};

  std::thread stdoutThread;
  std::thread stderrThread;
  std::thread waiterThread;

  // Bounds the wait of an exit report for output still being handled, should a
  // handler be stuck.
  static constexpr auto kOutputCatchUpLimit = std::chrono::seconds(5);

  void readLoop(int stream, int fd, const std::function<void(std::string_view)>& onData,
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
      {
        // Marked before the read, so that bytes taken from the pipe count as
        // not yet handed over until their handler has returned.
        std::lock_guard lock(mutex);
        readerBusy[stream] = true;
      }
      const auto n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0 && onData && !handlersOff) onData(std::string_view(buffer.data(), size_t(n)));
      {
        std::lock_guard lock(mutex);
        readerBusy[stream] = false;
        changed.notify_all();
      }
      if (n > 0) continue;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (onEnd && !handlersOff) onEnd();
      break;
    }
    std::lock_guard lock(mutex);
    ++readersEnded;
    readerEnded[stream] = true;
    changed.notify_all();
  }

  // Whether everything the process wrote before it ended has been handed to the
  // output handlers: each stream has ended, or its pipe is empty and its reader
  // holds nothing. Called with `mutex` held, after the process has ended.
  bool outputCaughtUp() const {
    if (destroying || handlersOff) return true;
    if (!readersStarted) return false;
    const int fds[2] = {stdoutFd.get(), stderrFd.get()};
    for (int stream = 0; stream < 2; ++stream) {
      if (readerEnded[stream]) continue;
      if (readerBusy[stream]) return false;
      int unread = 0;
      if (::ioctl(fds[stream], FIONREAD, &unread) == 0 && unread > 0) return false;
    }
    return true;
  }

  void waitLoop() {
    EventFdWaiter clockWaiter(wakeWaiterFd.get());
    std::optional<AppClock::Registration> registered(std::in_place, clock, clockWaiter);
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
          // What the process wrote before its end (a reply, then the exit) is
          // handed over before the exit is reported, or the exit would overtake
          // it. Its pipes may stay open (a grandchild holds them), so the test is
          // an empty pipe, not the end of file.
          std::unique_lock lock(mutex);
          waitUntil(clock, changed, lock, clock.deadlineAfter(kOutputCatchUpLimit),
                    [&] { return outputCaughtUp(); });
          exited = true;
          exit = result;
          termDue.reset();
          killDue.reset();
          changed.notify_all();
        }
        // The exit handler may drop the last handle, after which the clock
        // may go too: from here this thread leaves the clock alone.
        registered.reset();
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

  // On the waiter thread, which forks the child so that it is the child's parent
  // thread for the parent-death signal; records how the launch went.
  void launch(const Launch& what) {
    int error = 0;
    bool watching = false;
    try {
      error = startChild(what, watching);
    } catch (const std::system_error& e) {
      error = e.code().value();
    }
    std::lock_guard lock(mutex);
    launchError = error;
    watchFailed = watching;
    changed.notify_all();
  }

  // 0 once the child runs the program; else the errno of the failed step.
  int startChild(const Launch& what, bool& watchFailedOut) {
    PipeFds status = makePipe();
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    // No handler of the application may run in the child before exec.
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) execChild(what, parent, status.write.get());
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) return forkError;
    status.write.reset();

    int execError = 0;
    ssize_t n;
    do {
      n = ::read(status.read.get(), &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      reap(child);
      return execError != 0 ? execError : EIO;
    }
    // The child has not been reaped, so its identifier cannot have been reused yet.
    const int fd = pidfdOpen(child);
    if (fd < 0) {
      const int error = errno;
      ::kill(child, SIGKILL);
      reap(child);
      watchFailedOut = true;
      return error;
    }
    pid = child;
    pidfd.reset(fd);
    return 0;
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
  impl->writerClockFd = makeEventFd();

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

  // The waiter forks the child and later reaps it: the child's parent thread
  // lives exactly as long as the child.
  const Launch launch{
      program.c_str(), argv.data(), envArray, {in.read.get(), out.write.get(), err.write.get()}};
  impl->waiterThread = std::thread([impl, &launch] {
    impl->launch(launch);
    if (impl->pidfd) impl->waitLoop();
  });
  int error = 0;
  bool watchFailed = false;
  {
    std::unique_lock lock(impl->mutex);
    impl->changed.wait(lock, [&] { return impl->launchError.has_value(); });
    error = *impl->launchError;
    watchFailed = impl->watchFailed;
  }
  if (error != 0) {
    impl->waiterThread.join();
    if (watchFailed) throwErrno(error, "Cannot watch the launched process");
    throwErrno(error, fmt::format("Cannot launch {}", program));
  }

  in.read.reset();
  out.write.reset();
  err.write.reset();
  ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
  impl->stdinFd = std::move(in.write);
  {
    // The waiter may already be looking at the output of a process that ended.
    std::lock_guard lock(impl->mutex);
    impl->stdoutFd = std::move(out.read);
    impl->stderrFd = std::move(err.read);
  }

  // From here the handle's destructor kills and reaps the child on any failure.
  std::unique_ptr<ChildProcess> process(new ChildProcess(impl));
  impl->stdoutThread = std::thread([impl] {
    impl->readLoop(0, impl->stdoutFd.get(), impl->handlers.onStdout, impl->handlers.onStdoutEnd);
  });
  impl->stderrThread = std::thread([impl] {
    impl->readLoop(1, impl->stderrFd.get(), impl->handlers.onStderr, impl->handlers.onStderrEnd);
  });
  {
    std::lock_guard lock(impl->mutex);
    impl->readersStarted = true;
    impl->changed.notify_all();
  }
  return process;
}

ChildProcess::ChildProcess(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  impl_->handlersOff = true;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->destroying = true;
    impl_->changed.notify_all();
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
  // Another writer holds the input only while its own write is under way, so
  // these short slices pass only then, never while the process is idle; they
  // let a deadline be seen after a suspend or a move of a manual clock.
  constexpr auto kContendedSlice = std::chrono::milliseconds(500);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - impl.clock.monotonic());
    if (lock.try_lock_for(std::clamp(left, std::chrono::milliseconds(0), kContendedSlice))) break;
    if (impl.inputClosing) return WriteResult::failed;
    if (impl.clock.monotonic() >= deadline) return WriteResult::timedOut;
  }
  if (!impl.stdinFd || impl.inputClosing) return WriteResult::failed;
  const int fd = impl.stdinFd.get();
  // Registered once the pipe is full; writers take turns, so one descriptor serves.
  EventFdWaiter clockWaiter(impl.writerClockFd.get());
  std::optional<AppClock::Registration> registered;
  size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return WriteResult::failed;
    if (!registered) registered.emplace(impl.clock, clockWaiter);
    if (impl.clock.monotonic() >= deadline) {
      // A half-written line would corrupt every later message: end the stream.
      if (done > 0) impl.stdinFd.reset();
      return WriteResult::timedOut;
    }
    pollfd fds[3] = {{fd, POLLOUT, 0},
                     {impl.inputWakeFd.get(), POLLIN, 0},
                     {impl.writerClockFd.get(), POLLIN, 0}};
    const int r = ::poll(fds, 3, pollTimeoutMs(impl.clock, deadline));
    if (r < 0 && errno != EINTR) return WriteResult::failed;
    if (impl.inputClosing) return WriteResult::failed;
    if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WriteResult::failed;
    if (r > 0 && fds[2].revents != 0) drainEventFd(impl.writerClockFd.get());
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
