#pragma once
// The thin access layer over the SQLite C API: an owned connection, owned
// prepared statements with positional binding, and the one error type that every
// SQLite failure becomes.
//
// SQL text handed to this layer is constant text written in our own code; every
// value that comes from a request, a record or a file is bound to a "?"
// placeholder. Nothing here splices a value into SQL.
//
// Threading: a Connection and its statements are used by one thread at a time.
// DatabaseQueue (transaction.h) is what serialises a connection between threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace larkwell {

// A failure reported by SQLite: its extended result code, its message and the
// statement it came from (our own constant text, never a bound value). This
// text is for the log; storage_error.h turns the failures a person can mend
// into words for them.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, std::string message, std::string sql = {}, int systemErrno = 0);

  int code() const { return code_; }
  // The primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...).
  int primaryCode() const { return code_ & 0xff; }
  const std::string& sqliteMessage() const { return sqliteMessage_; }
  const std::string& sql() const { return sql_; }
  // The errno of the system call that failed under SQLite (ENOSPC, EACCES),
  // or 0.
  int systemErrno() const { return systemErrno_; }

 protected:
  // The same failure under another text (see MigrationError).
  DatabaseError(const DatabaseError& cause, const std::string& text);

 private:
  int code_;
  std::string sqliteMessage_;
  std::string sql_;
  int systemErrno_ = 0;
};

// Bytes bound or read as a BLOB (stored JSON, for example).
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};

// One positional statement argument or column value: null, integer, double,
// text or blob.
using DbValue = std::variant<std::nullptr_t, int64_t, double, std::string, Blob>;

// SQL text. Every statement entry of this layer takes it, and it can only be
// made from constant text: its constructors run at compile time, so only a
// string literal or another compile-time constant (a table name declared
// `constexpr`) becomes one, and join() only puts such pieces together. A value
// from outside can never turn into SQL text. An empty Sql means "not given".
//
// Joined texts are kept for the life of the process, once per distinct text;
// since every piece is a constant of the program, their number is bounded by
// the program itself.
class Sql {
 public:
  constexpr Sql() = default;
  consteval Sql(const char* text) : text_(text) {}       // NOLINT: implicit on purpose
  consteval Sql(std::string_view text) : text_(text) {}  // NOLINT: implicit on purpose

  // The pieces one after another, as one text.
  static Sql join(std::initializer_list<Sql> pieces);
  static Sql join(std::span<const Sql> pieces);

  std::string_view text() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool operator==(const Sql& other) const { return text_ == other.text_; }

 private:
  struct Kept {};
  constexpr Sql(Kept, std::string_view text) : text_(text) {}

  std::string_view text_;
};

// The SQLite result codes this layer and its callers name. The values are
// SQLite's own (checked against its header where the C API is used).
namespace DbCode {
inline constexpr int error = 1;
inline constexpr int permission = 3;
inline constexpr int busy = 5;
inline constexpr int readOnly = 8;
inline constexpr int ioError = 10;
inline constexpr int corrupt = 11;
inline constexpr int full = 13;
inline constexpr int cantOpen = 14;
inline constexpr int constraint = 19;
inline constexpr int misuse = 21;
inline constexpr int range = 25;
inline constexpr int notADatabase = 26;
inline constexpr int constraintForeignKey = 787;
}  // namespace DbCode

class Connection;

// An owned prepared statement. Binding indexes start at 1, column indexes at 0,
// as in SQLite.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  void bindNull(int index);
  void bind(int index, int64_t value);
  void bind(int index, double value);
  // Text and blob bytes are copied by SQLite, so the arguments may go away.
  void bindText(int index, std::string_view value);
  void bindBlob(int index, std::string_view bytes);
  void bind(int index, const DbValue& value);
  // Binds arguments to placeholders 1..n; too many or too few is an error.
  void bindAll(std::span<const DbValue> arguments);

  // Runs to the next row; false when the statement is done.
  bool step();
  // Steps until done, for statements that return no rows of interest.
  void run();
  // Makes the statement ready to run again and clears its bindings.
  void reset();

  int columnCount() const;
  bool isNull(int column) const;
  int64_t columnInt(int column) const;
  double columnDouble(int column) const;
  std::string columnText(int column) const;
  // Valid until the next step, reset or destruction.
  std::string_view columnBytes(int column) const;
  DbValue column(int column) const;

  // True when the statement cannot change the database.
  bool readOnly() const;
  int parameterCount() const;
  std::string_view sql() const;
  bool valid() const { return stmt_ != nullptr; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  [[noreturn]] void fail(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

struct ConnectionOptions {
  // Turns SQLite's foreign-key enforcement on (PRAGMA foreign_keys).
  bool foreignKeys = true;
  // The name under which the connection is known in errors and diagnostics.
  std::string label;
  // Refuse every write (opens the file read-only).
  bool readOnly = false;
};

// An owned SQLite connection with a small cache of prepared statements keyed by
// their (constant) SQL text.
class Connection {
 public:
  // Opens the file, creating it owner-only (0600) when missing; the journal
  // files take its mode. SQLite opens its files close-on-exec.
  static Connection open(const std::filesystem::path& file, const ConnectionOptions& options = {});
  // A private, empty in-memory database.
  static Connection openInMemory(const ConnectionOptions& options = {});

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // A new statement; the text must hold exactly one statement.
  Statement prepare(Sql sql);
  // Runs one or more statements without arguments (schema text). A failure
  // names the statement that failed, not the whole script.
  void execScript(Sql sql);
  // Prepares (or reuses), binds and runs a statement that returns no rows.
  void execute(Sql sql, std::span<const DbValue> arguments = {});

  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // Rows changed by every INSERT, UPDATE and DELETE since the connection opened,
  // including those SQLite does not report row by row.
  int64_t totalChanges() const;
  bool inTransaction() const;
  // Gives back what the connection's page cache holds; later reads take their
  // pages from the file (the system's cache) again.
  void releaseMemory();
  // Called with the table's name for each row this connection inserts, updates
  // or deletes (not for a whole-table delete); replaces any earlier hook.
  using RowChangeHook = void (*)(void* context, const char* table);
  void setRowChangeHook(RowChangeHook hook, void* context);
  // Waits up to `patience` for a lock another connection holds (another
  // process that is writing, or reading while this one commits) instead of
  // failing at once with SQLITE_BUSY; `onWait` is called on the waiting thread
  // as each wait begins and must not throw. Zero patience, the default, waits
  // for nothing.
  void waitForLocks(std::chrono::milliseconds patience, std::function<void()> onWait);
  const std::string& label() const { return label_; }
  // The database file; empty for an in-memory database.
  std::filesystem::path file() const;

  // A cached statement, reset and cleared when the lease ends. A statement that
  // is already leased (a caller re-entering with the same SQL) is not shared: the
  // second lease gets a fresh statement.
  class Lease {
   public:
    Lease(Lease&&) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    Statement& operator*() { return *stmt_; }
    Statement* operator->() { return stmt_; }

   private:
    friend class Connection;
    Lease(Statement* cached, bool* busy) : stmt_(cached), busy_(busy) {}
    explicit Lease(Statement owned);
    std::unique_ptr<Statement> owned_;
    Statement* stmt_ = nullptr;
    bool* busy_ = nullptr;
  };
  Lease cached(Sql sql);

 private:
  Connection(sqlite3* db, std::string label);
  [[noreturn]] void fail(int rc, std::string_view sql) const;

  struct CachedStatement {
    Statement stmt;
    bool busy = false;
  };
  sqlite3* db_ = nullptr;
  std::string label_;
  std::shared_ptr<void> rowChangeTarget_;  // what the row-change hook calls
  std::shared_ptr<void> lockWait_;         // what the busy handler reads
  // Looked up by the statement's text as it is, with no copy of it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>, TextHash, std::equal_to<>>
      cache_;
};

}  // namespace larkwell
