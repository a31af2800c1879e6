/*
 * Turns SQLite's C handles into owned Connection and Statement objects, and its failing result
 * codes into DatabaseError. Most work goes through Connection::cached, which leases a prepared
 * statement from a per-connection cache; execute binds and runs it, and the end of the lease
 * resets it for the next caller. Statements must be finalised before their connection closes, and
 * the records SQLite calls back with must live as long as they are registered. Connections carry
 * no lock of their own, so each is for one thread at a time; only the store of joined SQL texts is
 * shared and guarded by a mutex.
 */
#include "core/store/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>

#include <mutex>
#include <thread>
#include <unordered_set>

#include "core/foundation/no_destructor.h"

namespace larkwell {

// The header repeats SQLite's numbers so that its users need not include sqlite3.h; a value that
// differed would stop the build here.
static_assert(DbCode::error == SQLITE_ERROR);
static_assert(DbCode::permission == SQLITE_PERM);
static_assert(DbCode::readOnly == SQLITE_READONLY);
static_assert(DbCode::ioError == SQLITE_IOERR);
static_assert(DbCode::corrupt == SQLITE_CORRUPT);
static_assert(DbCode::full == SQLITE_FULL);
static_assert(DbCode::cantOpen == SQLITE_CANTOPEN);
static_assert(DbCode::notADatabase == SQLITE_NOTADB);
static_assert(DbCode::constraint == SQLITE_CONSTRAINT);
static_assert(DbCode::misuse == SQLITE_MISUSE);
static_assert(DbCode::range == SQLITE_RANGE);
static_assert(DbCode::constraintForeignKey == SQLITE_CONSTRAINT_FOREIGNKEY);

namespace {

// Statements kept prepared per connection; far more than the distinct constant
// statements the framework runs, so the cache is only cleared in odd cases.
constexpr size_t kStatementCacheLimit = 256;

std::string errorText(int code, std::string_view message, std::string_view sql) {
  if (sql.empty()) return fmt::format("SQLite error {}: {}", code, message);
  return fmt::format("SQLite error {}: {} - while executing `{}`", code, message, sql);
}

}  // namespace

// The base class is initialised before the members, so errorText reads message and sql before they
// are moved away.
DatabaseError::DatabaseError(int code, std::string message, std::string sql, int systemErrno)
    : std::runtime_error(errorText(code, message, sql)),
      code_(code),
      sqliteMessage_(std::move(message)),
      sql_(std::move(sql)),
      systemErrno_(systemErrno) {}

DatabaseError::DatabaseError(const DatabaseError& cause, const std::string& text)
    : std::runtime_error(text),
      code_(cause.code_),
      sqliteMessage_(cause.sqliteMessage_),
      sql_(cause.sql_),
      systemErrno_(cause.systemErrno_) {}

// ---- Sql ----

Sql Sql::join(std::initializer_list<Sql> pieces) {
  return join(std::span<const Sql>(pieces.begin(), pieces.size()));
}

// The result views a string in a set that is never destroyed, so it stays valid even during static
// destruction. Joining "SELECT json FROM " and "posts" twice stores one text: the second insert
// finds the first and returns it. The text is built before the lock is taken, which keeps the
// locked part short.
Sql Sql::join(std::span<const Sql> pieces) {
  std::string text;
  for (const Sql& piece : pieces) text += piece.text();
  static std::mutex mutex;
  // Node-based, so a kept text never moves.
  static NoDestructor<std::unordered_set<std::string>> kept;
  const std::lock_guard lock(mutex);
  return Sql(Kept{}, *kept->insert(std::move(text)).first);
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), db_(other.db_) {
  // The source gives up its handle, so its destructor does not finalise the same statement a
  // second time.
  other.stmt_ = nullptr;
  other.db_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this check, assigning a statement to itself would finalise the handle it is about to
  // keep.
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    db_ = other.db_;
    other.stmt_ = nullptr;
    other.db_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// Prefers the connection's extended code and message, which say more than rc. rc stands in when
// there is no connection or when the connection reports no error. The SQL is copied into the
// exception because sql() only views memory owned by the statement.
void Statement::fail(int rc) const {
  const char* msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
  throw DatabaseError(code == SQLITE_OK ? rc : code, msg ? msg : sqlite3_errstr(rc),
                      std::string(sql()), db_ ? sqlite3_system_errno(db_) : 0);
}

void Statement::bindNull(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) fail(rc);
}

void Statement::bind(int index, int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bind(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bindText(int index, std::string_view value) {
  if (int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
      rc != SQLITE_OK)
    fail(rc);
}

void Statement::bindBlob(int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not null: SQLite binds a null for a
  // null data pointer, so point at a valid empty buffer.
  static const char empty = 0;
  const char* data = bytes.empty() ? &empty : bytes.data();
  if (int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
      rc != SQLITE_OK)
    fail(rc);
}

void Statement::bind(int index, const DbValue& value) {
  // Each alternative is passed on with its exact type, so bind(index, v) picks the int64_t or
  // double overload and does not come back to this one.
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>)
          bindNull(index);
        else if constexpr (std::is_same_v<V, int64_t>)
          bind(index, v);
        else if constexpr (std::is_same_v<V, double>)
          bind(index, v);
        else if constexpr (std::is_same_v<V, std::string>)
          bindText(index, v);
        else
          bindBlob(index, v.bytes);
      },
      value);
}

// The count is checked before anything is bound because SQLite reads an unbound placeholder as
// null, so a missing argument would otherwise run unnoticed. Argument 0 goes to placeholder 1.
void Statement::bindAll(std::span<const DbValue> arguments) {
  if (static_cast<int>(arguments.size()) != parameterCount())
    throw DatabaseError(SQLITE_RANGE,
                        fmt::format("the statement takes {} arguments but {} were given",
                                    parameterCount(), arguments.size()),
                        std::string(sql()));
  for (size_t i = 0; i < arguments.size(); ++i) bind(static_cast<int>(i) + 1, arguments[i]);
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // The return value is ignored because sqlite3_reset repeats the error of the last step, which
  // step() has already thrown. Resetting keeps the bindings, so they are cleared separately;
  // otherwise a reused statement would still hold the previous caller's values.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const {
  return sqlite3_column_count(stmt_);
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t Statement::columnInt(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double Statement::columnDouble(int column) const {
  return sqlite3_column_double(stmt_, column);
}

std::string Statement::columnText(int column) const {
  // Goes through the byte view and its length, so zero bytes inside the text are kept. A null
  // column gives an empty string; only isNull tells the two apart.
  return std::string(columnBytes(column));
}

std::string_view Statement::columnBytes(int column) const {
  // Ask for the pointer before the size, as SQLite documents.
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQLite returns a null pointer for a zero-length blob as well as for a null column, so both
  // give an empty view.
  if (!data || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

DbValue Statement::column(int column) const {
  // The type is asked for before the value is read, since a read may convert the column and leave
  // its reported type undefined.
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return columnInt(column);
    case SQLITE_FLOAT:
      return columnDouble(column);
    case SQLITE_TEXT:
      return columnText(column);
    case SQLITE_BLOB:
      return Blob{std::string(columnBytes(column))};
    default:
      return nullptr;
  }
}

bool Statement::readOnly() const {
  return sqlite3_stmt_readonly(stmt_) != 0;
}

int Statement::parameterCount() const {
  return sqlite3_bind_parameter_count(stmt_);
}

std::string_view Statement::sql() const {
  const char* s = stmt_ ? sqlite3_sql(stmt_) : nullptr;
  return s ? std::string_view(s) : std::string_view();
}

// ---- Connection ----

namespace {

// Opens a connection and applies the options; `make` reaches Connection's
// private constructor.
template <class Make>
Connection openWith(const std::string& name, int flags, const ConnectionOptions& options,
                    Make make) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when the open fails, and the details of the failure
    // live in it. They are copied out before the handle is closed; closing a null handle does
    // nothing.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const int systemErrno = db ? sqlite3_system_errno(db) : 0;
    sqlite3_close_v2(db);
    throw DatabaseError(code, msg, {}, systemErrno);
  }
  // Extended codes keep the detail above the low byte: a foreign-key failure arrives as 787, which
  // is 3 * 256 + 19, and primaryCode() still reduces it to 19.
  sqlite3_extended_result_codes(db, 1);
  Connection conn = make(db, options.label);
  conn.execute(options.foreignKeys ? Sql("PRAGMA foreign_keys = ON")
                                   : Sql("PRAGMA foreign_keys = OFF"));
  return conn;
}

int openFlags(const ConnectionOptions& options) {
  // NOMUTEX leaves out SQLite's own lock on the connection, which is why callers must keep each
  // connection to one thread at a time.
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  flags |= options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  return flags;
}

// SQLite would create a missing file with mode 0644, and it gives the journal
// (and a WAL and its shared memory) the mode of the database file. So the file
// is created owner-only beforehand, and every file of the database follows.
// Any failure (a file already there, a missing folder) is left to SQLite's
// open, which reports it.
void createOwnerOnly(const std::filesystem::path& file) {
  // O_EXCL leaves an existing file and its mode untouched. The new file is empty, which SQLite
  // accepts as an empty database. The descriptor is closed before SQLite opens the file, because
  // closing any descriptor of a file drops the process's POSIX locks on it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

Connection Connection::open(const std::filesystem::path& file, const ConnectionOptions& options) {
  if (!options.readOnly) createOwnerOnly(file);
  return openWith(file.string(), openFlags(options), options,
                  [](sqlite3* db, std::string label) { return Connection(db, std::move(label)); });
}

Connection Connection::openInMemory(const ConnectionOptions& options) {
  return openWith(":memory:", openFlags(options) | SQLITE_OPEN_MEMORY, options,
                  [](sqlite3* db, std::string label) { return Connection(db, std::move(label)); });
}

Connection::Connection(sqlite3* db, std::string label) : db_(db), label_(std::move(label)) {}

// SQLite holds bare pointers to the hook and lock records, and leases point into cached
// statements. All of these live on the heap, so moving their owners leaves the addresses valid.
Connection::Connection(Connection&& other) noexcept
    : db_(other.db_),
      label_(std::move(other.label_)),
      rowChangeTarget_(std::move(other.rowChangeTarget_)),
      lockWait_(std::move(other.lockWait_)),
      cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old statements are finalised before their handle closes, and the old hook records are
    // replaced only after that, so the closing connection never refers to a freed record.
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = other.db_;
    label_ = std::move(other.label_);
    rowChangeTarget_ = std::move(other.rowChangeTarget_);
    lockWait_ = std::move(other.lockWait_);
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() {
  // Statements first: a connection closes cleanly only without open statements.
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
}

// Takes the SQL from the caller because a statement that failed to prepare does not exist to be
// asked for it.
void Connection::fail(int rc, std::string_view sql) const {
  const int code = sqlite3_extended_errcode(db_);
  throw DatabaseError(code == SQLITE_OK ? rc : code, sqlite3_errmsg(db_), std::string(sql),
                      sqlite3_system_errno(db_));
}

namespace {

struct LockWait {
  std::chrono::milliseconds patience;
  std::function<void()> onWait;
  std::chrono::steady_clock::time_point since;
};

// SQLite's busy handler: `attempt` counts the calls for one lock.
int waitForLock(void* context, int attempt) {
  auto& wait = *static_cast<LockWait*>(context);
  const auto now = std::chrono::steady_clock::now();
  // The first call for a lock restarts the clock, so each wait gets the whole patience and onWait
  // is called once per wait.
  if (attempt == 0) {
    wait.since = now;
    if (wait.onWait) wait.onWait();
  }
  const auto left = wait.patience - (now - wait.since);
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // With 50 ms of patience the sleeps are about 20, 20 and 10 ms; the next call finds nothing left
  // and returns 0, which makes SQLite give up with SQLITE_BUSY. Capping the sleep at the time left
  // avoids a full extra pause at the end.
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  return 1;
}

}  // namespace

void Connection::waitForLocks(std::chrono::milliseconds patience, std::function<void()> onWait) {
  if (patience <= std::chrono::milliseconds(0)) {
    // The handler is taken out before its record is released. Below, likewise, the new record is
    // registered before the assignment lets go of the old one.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    lockWait_.reset();
    return;
  }
  auto wait = std::make_shared<LockWait>(LockWait{patience, std::move(onWait), {}});
  sqlite3_busy_handler(db_, &waitForLock, wait.get());
  lockWait_ = std::move(wait);
}

std::filesystem::path Connection::file() const {
  const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
  return name ? std::filesystem::path(name) : std::filesystem::path();
}

Statement Connection::prepare(Sql sql) {
  const std::string_view text = sql.text();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
  if (rc != SQLITE_OK) fail(rc, text);
  // Owned before the checks below, so either throw finalises the statement.
  Statement out(stmt, db_);
  if (!stmt)
    throw DatabaseError(SQLITE_MISUSE, "the SQL text holds no statement", std::string(text));
  // Looks at what SQLite left unread. "SELECT 1; \n" passes because only blank space follows,
  // while "SELECT 1; SELECT 2" is refused. A comment after the semicolon is refused too, as it is
  // neither blank space nor a semicolon.
  if (tail && tail < text.data() + text.size()) {
    const std::string_view rest(tail, text.data() + text.size() - tail);
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
      throw DatabaseError(SQLITE_MISUSE, "the SQL text holds more than one statement",
                          std::string(text));
  }
  return out;
}

namespace {

// The first line of a statement, without the blank space before it: enough to
// find the statement in its script, short enough for an error text.
std::string firstLine(std::string_view statement) {
  // For "\n  CREATE TABLE a (\n  id" this gives "CREATE TABLE a (". Text without a line break is
  // returned whole, and blank text gives an empty string.
  const size_t start = statement.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  statement.remove_prefix(start);
  return std::string(statement.substr(0, statement.find_first_of("\r\n")));
}

}  // namespace

// Each statement is prepared only after the one before it has run, so a script may create a table
// and then use it. No transaction is opened here: unless the caller holds one, the statements
// before a failure stay in effect.
void Connection::execScript(Sql sql) {
  // Statement by statement (what sqlite3_exec does), so that a failure can
  // name the one statement that failed instead of carrying the whole script.
  const std::string_view text = sql.text();
  const char* next = text.data();
  const char* const end = text.data() + text.size();
  while (next < end) {
    const std::string_view rest(next, end - next);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &raw, &tail);
    // The rest of the script starts where the last statement ended, so a comment line in front of
    // the failing statement is what the error will show.
    if (rc != SQLITE_OK) fail(rc, firstLine(rest));
    if (!raw) break;  // only blank space or comments remain
    Statement stmt(raw, db_);
    // Steps the raw handle instead of calling Statement::step, whose error would carry the
    // statement's full text rather than its first line.
    const int step = [&] {
      int r;
      while ((r = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      return r;
    }();
    if (step != SQLITE_DONE) fail(step, firstLine(rest));
    next = tail ? tail : end;
  }
}

void Connection::execute(Sql sql, std::span<const DbValue> arguments) {
  // The lease ends on return and on a throw alike, so a failed statement is also reset and ready
  // for its next use.
  auto stmt = cached(sql);
  stmt->bindAll(arguments);
  stmt->run();
}

int64_t Connection::changes() const {
  return sqlite3_changes64(db_);
}

void Connection::releaseMemory() {
  sqlite3_db_release_memory(db_);
}

int64_t Connection::totalChanges() const {
  return sqlite3_total_changes64(db_);
}

void Connection::setRowChangeHook(RowChangeHook hook, void* context) {
  struct Target {
    RowChangeHook hook;
    void* context;
  };
  // SQLite's hook has a wider signature; a small owned record carries ours.
  auto target = std::make_shared<Target>(Target{hook, context});
  // SQLite stores only the bare pointer given below, so the connection keeps the record alive. The
  // hook must not be null, since the callback calls it without a check.
  rowChangeTarget_ = target;
  sqlite3_update_hook(
      db_,
      [](void* t, int, const char*, const char* table, sqlite3_int64) {
        auto* target = static_cast<Target*>(t);
        target->hook(target->context, table);
      },
      target.get());
}

bool Connection::inTransaction() const {
  // SQLite leaves autocommit mode when a transaction begins and returns to it when the transaction
  // ends.
  return sqlite3_get_autocommit(db_) == 0;
}

// A free cached statement is marked busy and lent out. A busy one is never shared, because a
// nested caller would reset the outer caller's rows; that caller gets a statement of its own,
// which is not cached.
Connection::Lease Connection::cached(Sql sql) {
  auto it = cache_.find(sql.text());
  if (it != cache_.end()) {
    if (it->second->busy) return Lease(prepare(sql));
    it->second->busy = true;
    return Lease(&it->second->stmt, &it->second->busy);
  }
  if (cache_.size() >= kStatementCacheLimit) {
    // Busy entries must stay because live leases point into them, so the cache can pass its limit
    // while many are lent out.
    std::erase_if(cache_, [](const auto& entry) { return !entry.second->busy; });
  }
  auto entry = std::make_unique<CachedStatement>();
  // Prepared before it enters the cache, so SQL that fails to compile leaves no entry behind.
  entry->stmt = prepare(sql);
  entry->busy = true;
  // The entry is on the heap, so this pointer stays good when the map takes ownership and when it
  // later rehashes.
  auto* raw = entry.get();
  cache_.emplace(std::string(sql.text()), std::move(entry));
  return Lease(&raw->stmt, &raw->busy);
}

// owned_ is declared before stmt_ and so is initialised first, which lets stmt_ point at the
// statement it now holds.
Connection::Lease::Lease(Statement owned)
    : owned_(std::make_unique<Statement>(std::move(owned))), stmt_(owned_.get()) {}

Connection::Lease::Lease(Lease&& other) noexcept
    : owned_(std::move(other.owned_)), stmt_(other.stmt_), busy_(other.busy_) {
  // With a null stmt_ the source's destructor does nothing, so a cached statement is reset and
  // released once, by the lease that now holds it.
  other.stmt_ = nullptr;
  other.busy_ = nullptr;
}

Connection::Lease::~Lease() {
  // An owned statement is simply finalised with owned_. A cached one is reset before it is marked
  // free, and both steps write into the connection's cache, so a lease must end before its
  // connection does.
  if (stmt_ && !owned_) {
    stmt_->reset();
    if (busy_) *busy_ = false;
  }
}

}  // namespace larkwell
