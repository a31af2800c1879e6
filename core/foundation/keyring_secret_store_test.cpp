// Tests of the Secret Service store against a real gnome-keyring-daemon. Each test
// starts its own D-Bus daemon (with no service activation, so nothing starts
// behind the test's back) and its own keyring daemon with a freshly created,
// unlocked login collection in a temporary home, and stops both when it ends.

#include "core/foundation/keyring_secret_store.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace larkwell {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Deadline = std::chrono::steady_clock::time_point;

// Sole owner of a file descriptor, with -1 for none. A move leaves -1 behind, so a descriptor is
// closed by one owner only.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Also called directly to close a pipe end early; the -1 then makes the destructor's call do
  // nothing.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
  static Pipe make() {
    int fds[2];
    // Close-on-exec keeps these ends out of the started daemons. A child gets just the ends Child
    // passes to dup2, whose copies do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    return Pipe{Fd(fds[0]), Fd(fds[1])};
  }
};

// A child process in its own process group. The group is stopped (SIGTERM, then
// SIGKILL after a grace period) and reaped when the object goes; the kernel kills
// the child too should the test process die first.
class Child {
 public:
  // stdin, stdout and stderr of the child; -1 is /dev/null.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out,
        int err) {
    // Both arrays are filled before the fork, since allocating memory in the child is not allowed
    // there. They borrow the strings of argv and env, which outlive the constructor.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // Taken before the fork, so the child has the right value to compare with.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // Child and parent both call setpgid, so the group exists whichever of them runs first and
    // stop() can signal it by its negative pid.
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The death signal covers only a parent that dies after prctl. If it died before that, the
      // child has already been given another parent and leaves by itself.
      if (::getppid() != parent) ::_exit(126);
      ::dup2(in >= 0 ? in : devNull.get(), 0);
      ::dup2(out >= 0 ? out : devNull.get(), 1);
      ::dup2(err >= 0 ? err : devNull.get(), 2);
      ::execvpe(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }

  void stop() {
    // Makes a second call harmless. Without it, a pid_ of -1 would be negated to 1 and the signal
    // would go to process 1.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const Deadline deadline = std::chrono::steady_clock::now() + 5s;
    // With WNOHANG, 0 means the child is still running. Its pid (now reaped) or -1 ends the loop.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      // After five seconds SIGTERM is given up; the blocking wait that follows SIGKILL still reaps
      // the child.
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    // Anything the child left in its group goes too.
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Reads byte by byte, so nothing after the line feed is consumed. On end of input, a read error or
// the deadline it returns what has arrived so far, possibly an empty string.
std::string readLine(int fd, Deadline deadline) {
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits at most 100 ms at a time so the deadline is looked at again. A closed writer also
    // wakes poll; the read then gives 0 bytes and the loop ends.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

// libsecret from the test's side, to look at and lock what the store wrote.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, ObjectUnref>;

// Like the store, it works in a main context of its own, run dry at the end, so
// nothing it made keeps the shared bus connection alive after it.
class Inspector {
 public:
  Inspector() {
    // Must come before the connection and proxy are made, because they deliver to the context that
    // is the thread's default at that moment.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!connection_) throw std::runtime_error(takeMessage(error));
    // The tests stop the bus on purpose; with GLib's default setting for this shared connection,
    // that would end the test process.
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                            SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service_) throw std::runtime_error(takeMessage(error));
  }

  // The labels of the store's items for that service and key.
  std::vector<std::string> labels(const std::string& service, const std::string& key) {
    // The table has no free functions and borrows its texts, which live until the search returns.
    // The schema name is given as a plain attribute and the search gets no schema, so the lookup
    // does not depend on the store's own schema object.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"),
                        const_cast<char*>(KeyringSecretStore::kSchemaName.data()));
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("key"), const_cast<char*>(key.c_str()));
    GError* error = nullptr;
    // Asks for all matches, so a duplicate item would show up as a second label. It neither
    // unlocks anything nor loads secrets.
    GList* items = secret_service_search_sync(service_.get(), nullptr, attributes,
                                              SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) throw std::runtime_error(takeMessage(error));
    std::vector<std::string> labels;
    for (GList* at = items; at; at = at->next) {
      // The label is a copy the caller must free; a missing one is recorded as an empty string.
      gchar* label = secret_item_get_label(static_cast<SecretItem*>(at->data));
      labels.emplace_back(label ? label : "");
      g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    return labels;
  }

  void lockDefaultCollection() {
    GError* error = nullptr;
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (!collection) throw std::runtime_error(takeMessage(error));
    // A one-node list on the stack that borrows the collection, so it must not be freed as a
    // GList.
    GList one{collection.get(), nullptr, nullptr};
    secret_service_lock_sync(service_.get(), &one, nullptr, nullptr, &error);
    if (error) throw std::runtime_error(takeMessage(error));
    // The lock call can return without an error and still leave the collection open, so the state
    // itself is checked. Otherwise the locked-keyring test could run against an open keyring.
    if (!secret_collection_get_locked(collection.get())) {
      throw std::runtime_error("the collection did not lock");
    }
  }

 private:
  // Takes ownership of the error and frees it. Null is accepted, for calls that return nothing
  // without setting an error.
  static std::string takeMessage(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
  }

  // Runs the context dry and removes it. This is a member and not the body of a destructor of
  // Inspector, because such a body would run before the proxies are released, and would not run at
  // all if the constructor threw.
  struct ContextEnd {
    GMainContext* context;
    ~ContextEnd() {
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    }
  };

  // The order of these members matters. They are destroyed last first, so the service and
  // connection go before contextEnd_ handles what they queued, and context_ must be set before
  // contextEnd_ copies it.
  GMainContext* context_ = g_main_context_new();
  ContextEnd contextEnd_{context_};
  GPtr<GDBusConnection> connection_;
  GPtr<SecretService> service_;
};

class KeyringSecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same bus path for every test of this process, so the session-bus
    // address GLib reads from the environment stays right from test to test.
    dir_ = fs::temp_directory_path() / ("lw-keyring-" + std::to_string(::getpid()));
    // Clears what an earlier test of this process, or an old run with the same pid, left at this
    // path.
    fs::remove_all(dir_);
    const std::string socket = (dir_ / "bus").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    // These become the keyring daemon's home and XDG directories, which keeps its files out of the
    // user's own.
    for (const char* sub : {"home", "data", "config", "run"}) {
      fs::create_directories(dir_ / sub);
      fs::permissions(dir_ / sub, fs::perms::owner_all);
    }
    const fs::path config = dir_ / "bus.conf";
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before the bus daemon reads it.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

    // The children get only the variables listed for them and inherit none, so PATH has to be
    // handed on.
    const std::string path = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin");
    // One limit of 20 seconds shared by both waits: for the bus address and for the keyring's
    // name.
    const Deadline deadline = std::chrono::steady_clock::now() + 20s;

    Pipe addressPipe = Pipe::make();
    bus_ = std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                 "--print-address=1"},
        std::vector<std::string>{path, "HOME=" + (dir_ / "home").string()}, -1,
        addressPipe.write.get(), -1);
    // Closes the test's own copy of the write end. While it stayed open, a daemon that exited
    // early would not give end of input, and readLine would wait out the whole deadline.
    addressPipe.write.reset();
    address_ = readLine(addressPipe.read.get(), deadline);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon did not start (is the dbus package installed?)";

    // The daemon reads the password for --unlock from its standard input, which is the read end of
    // this pipe.
    Pipe password = Pipe::make();
    Fd log(::open((dir_ / "keyring.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    keyring_ = std::make_unique<Child>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock",
                                 "--components=secrets"},
        std::vector<std::string>{
            path, "HOME=" + (dir_ / "home").string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_},
        password.read.get(), -1, log.get());
    password.read.reset();
    const std::string pass = "test-keyring-password";
    // The short text fits in the pipe's buffer, so the write does not have to wait for the daemon
    // to read it.
    ASSERT_EQ(::write(password.write.get(), pass.data(), pass.size()),
              static_cast<ssize_t>(pass.size()));
    // Closing the last write end gives the daemon the end of input that completes the password.
    password.write.reset();

    // A started process is not yet a usable one: the store's calls would fail until the daemon
    // owns its name on the bus.
    ASSERT_TRUE(waitForSecretService(deadline))
        << "gnome-keyring-daemon did not take org.freedesktop.secrets; its log:\n"
        << keyringLog();
  }

  // Stops the keyring before the bus it is connected to, and removes the directory once both have
  // ended. A failed removal is ignored and does not fail the test.
  void TearDown() override {
    keyring_.reset();
    bus_.reset();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  bool waitForSecretService(Deadline deadline) {
    GError* error = nullptr;
    // A private connection, so the wait does not create the shared session connection that the
    // store and Inspector use. It is closed before returning.
    GPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!connection) {
      g_clear_error(&error);
      return false;
    }
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    bool owned = false;
    while (!owned && std::chrono::steady_clock::now() < deadline) {
      // Asks the bus itself who owns the name, so nothing is sent to the keyring while it starts.
      // A call that fails counts as "not yet" and is repeated until the deadline.
      GVariant* reply = g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
      if (reply) {
        // GLib writes a gboolean, which is an int, so a bool cannot be passed here.
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
        owned = has;
      }
      // GLib expects a null error pointer at the next call, so a failed round has to be cleared
      // first.
      g_clear_error(&error);
      if (!owned) std::this_thread::sleep_for(50ms);
    }
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return owned;
  }

  // Gives an empty string when the log cannot be opened.
  std::string keyringLog() const {
    std::ifstream in(dir_ / "keyring.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static KeyringSecretStore store(std::string service = "app.larkwell.test") {
    return KeyringSecretStore(std::move(service));
  }

  fs::path dir_;
  std::string address_;
  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> keyring_;
};

// The store's error for body, which must throw one.
template <class F>
SecretStoreError errorOf(F&& body) {
  // Only SecretStoreError is caught; another exception type passes through and fails the test.
  try {
    body();
  } catch (const SecretStoreError& error) {
    return error;
  }
  ADD_FAILURE() << "no SecretStoreError";
  return SecretStoreError(0, std::nullopt);
}

TEST_F(KeyringSecretStoreTest, SetGetUpdateRemoveAndAbsent) {
  const std::string first = "first-secret-8c1f2e";
  const std::string second = "second-secret-77ab09";
  // The length is given because the text starts with a zero byte: without it the string would end
  // there and be empty. The seven bytes are the zero, "tok", 0xff, 0x80 and the line feed.
  const std::string binary("\0tok\xff\x80\n", 7);
  ::testing::internal::CaptureStderr();

  KeyringSecretStore secrets = store();
  EXPECT_EQ(secrets.kind(), "keyring");
  EXPECT_EQ(secrets.get("acct_1.tokens"), std::nullopt);
  // Removing a key that has no item is no error: the search finds nothing to delete.
  EXPECT_NO_THROW(secrets.remove("acct_1.never-set"));

  // The first set finds no item and creates one; the second finds that item and takes the store's
  // update path.
  secrets.set("acct_1.tokens", first);
  EXPECT_EQ(secrets.get("acct_1.tokens"), first);
  secrets.set("acct_1.tokens", second);
  EXPECT_EQ(secrets.get("acct_1.tokens"), second);

  secrets.set("acct_1.client-secret", binary);
  EXPECT_EQ(secrets.get("acct_1.client-secret"), binary);
  // An item that holds no bytes reads as nothing stored.
  secrets.set("acct_2.client-secret", "");
  EXPECT_EQ(secrets.get("acct_2.client-secret"), std::nullopt);

  {
    Inspector inspector;
    // The update replaced the secret in place: still one item, with its label.
    EXPECT_EQ(inspector.labels("app.larkwell.test", "acct_1.tokens"),
              std::vector<std::string>{"Larkwell developer app"});
  }

  secrets.remove("acct_1.tokens");
  EXPECT_EQ(secrets.get("acct_1.tokens"), std::nullopt);
  EXPECT_NO_THROW(secrets.remove("acct_1.tokens"));
  // Items of one service differ by key, so removing the tokens must leave the client secret as it
  // was.
  EXPECT_EQ(secrets.get("acct_1.client-secret"), binary);
  EXPECT_TRUE(Inspector().labels("app.larkwell.test", "acct_1.tokens").empty());

  // Covers what this process wrote to stderr. The daemon's output goes to its own file, which is
  // why the log is searched separately.
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find(first), std::string::npos);
  EXPECT_EQ(logged.find(second), std::string::npos);
  EXPECT_EQ(keyringLog().find(first), std::string::npos);
}

// Both stores use the same key, so the service attribute alone keeps the items apart. Reading,
// writing and removing are each tried across the two.
TEST_F(KeyringSecretStoreTest, StoresOfDifferentServicesDoNotSeeEachOther) {
  KeyringSecretStore apps = store("app.larkwell.developer-apps");
  KeyringSecretStore other = store("app.larkwell.other");
  apps.set("acct_1.tokens", "apps-value");
  EXPECT_EQ(other.get("acct_1.tokens"), std::nullopt);
  other.set("acct_1.tokens", "other-value");
  EXPECT_EQ(apps.get("acct_1.tokens"), "apps-value");
  other.remove("acct_1.tokens");
  EXPECT_EQ(apps.get("acct_1.tokens"), "apps-value");
}

TEST_F(KeyringSecretStoreTest, LockedKeyringIsAnErrorNotAbsent) {
  KeyringSecretStore secrets = store();
  secrets.set("acct_1.tokens", "locked-away-5d2c");
  Inspector().lockDefaultCollection();

  // With no prompter on this bus the collection stays locked.
  const SecretStoreError error = errorOf([&] { (void)secrets.get("acct_1.tokens"); });
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(error.what()).rfind("The keyring refused: ", 0), 0u) << error.what();
  // The first key has an item and the second has none, so an update and a creation must both be
  // refused.
  EXPECT_THROW(secrets.set("acct_1.tokens", "new-value"), SecretStoreError);
  EXPECT_THROW(secrets.set("acct_2.tokens", "new-value"), SecretStoreError);
}

TEST_F(KeyringSecretStoreTest, StoppedDaemonIsAnErrorWithoutTheSecret) {
  const std::string secret = "stored-before-stop-4b9e";
  KeyringSecretStore secrets = store();
  secrets.set("acct_1.tokens", secret);
  // Shows that the secret was readable before the stop, so the errors below come from the missing
  // daemon.
  ASSERT_EQ(secrets.get("acct_1.tokens"), secret);

  // Returns once the daemon has been reaped, so the calls below start with the service gone.
  keyring_.reset();
  ::testing::internal::CaptureStderr();
  std::vector<SecretStoreError> errors = {
      errorOf([&] { (void)secrets.get("acct_1.tokens"); }),
      errorOf([&] { secrets.set("acct_1.tokens", secret); }),
      errorOf([&] { secrets.remove("acct_1.tokens"); }),
  };
  // With the bus gone as well the store still reports, never answers "absent".
  bus_.reset();
  // Reaching this line at all also depends on the exit-on-close setting being off, since the
  // shared connection has just lost its bus.
  errors.push_back(errorOf([&] { (void)secrets.get("acct_1.tokens"); }));
  errors.push_back(errorOf([&] { secrets.set("acct_1.tokens", secret); }));
  const std::string logged = ::testing::internal::GetCapturedStderr();

  // Each message must have the store's own form, from its prefix to the closing full stop. The set
  // calls matter most for the last check, as they had the secret in hand when they failed.
  for (const SecretStoreError& error : errors) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("The keyring refused: ", 0), 0u) << message;
    EXPECT_EQ(message.back(), '.') << message;
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
  EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
}

}  // namespace
}  // namespace larkwell
