// Storage failures a person can mend, as a person and an agent read them: a
// full disk, a library or data folder that cannot be written, a damaged
// library. The writes are refused whole and nothing stored is lost.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/foundation/app_paths.h"
#include "core/foundation/discovery_file.h"
#include "core/foundation/foundation_test_support.h"
#include "core/store/app_database.h"
#include "core/store/docs.h"
#include "core/store/storage_error.h"

namespace larkwell {
namespace {

namespace fs = std::filesystem;
using testing::SmallDisk;
using testing::TempDir;

// Another user to be: the permission checks these rows need do not apply to
// root, so as root each such row runs in a child process that gives root up.
constexpr uid_t kOtherUid = 65534;  // nobody
constexpr gid_t kOtherGid = 65534;

// What a person and an agent read.
struct Words {
  std::string message;
  std::string hint;
  bool operator==(const Words&) const = default;
};

void PrintTo(const Words& w, std::ostream* out) {
  *out << "{" << w.message << " | " << w.hint << "}";
}

// The words of the storage failure the body throws (a CoreError with the
// internal error's code), or what went wrong instead.
Words wordsOf(const std::function<void()>& body) {
  try {
    body();
    return {"(no failure)", ""};
  } catch (const CoreError& e) {
    if (e.code() != RpcErrorCode::internalError) return {"(wrong code) " + e.message(), ""};
    return {e.message(), e.hint().value_or("(no hint)")};
  } catch (const std::exception& e) {
    return {std::string("(not converted) ") + e.what(), ""};
  }
}

// Runs the body as the other user when this process is root (in a child that
// gives root up, so nothing of this process changes), else as this user.
Words asOtherUser(const std::function<Words()>& body) {
  if (::geteuid() != 0) return body();
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {"(no pipe)", ""};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string out = "(cannot drop root)";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kOtherGid) == 0 && ::setuid(kOtherUid) == 0) {
      const Words words = body();
      out = words.message + '\0' + words.hint;
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(pipe[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto split = text.find('\0');
  if (split == std::string::npos) return {"(child said) " + text, ""};
  return {text.substr(0, split), text.substr(split + 1)};
}

int64_t count(AppDatabase& db) {
  return db.read([](const ReadTx& tx) {
    auto stmt = tx.statement("SELECT COUNT(*) FROM kv");
    stmt->step();
    return stmt->columnInt(0);
  });
}

void put(AppDatabase& db, const std::string& key, size_t bytes) {
  db.write([&](WriteTx& tx) {
    tx.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)",
               {key, Blob{std::string(bytes, 'v')}});
  });
}

const std::string kFullHint =
    "The disk that holds the user's Larkwell data is full, so nothing was saved. Ask the user to "
    "free some space on it, then try again.";
const std::string kUnwritableHint =
    "Larkwell cannot write the user's data, so nothing was saved. Ask the user to make writable "
    "what the message names, then try again.";
const std::string kDamagedHint =
    "The user's Larkwell library file is damaged. Ask the user to restore it from a backup.";

std::string full(const fs::path& root) {
  return "The disk that holds the data folder " + root.string() +
         " is full, so nothing was saved. Free some space on that disk, then try again.";
}
std::string ownedByRoot(std::string_view subject, const fs::path& path) {
  return std::string(subject) + " " + path.string() +
         " cannot be written: it belongs to the user root. Make your user its owner (for "
         "example with sudo chown), then try again.";
}
std::string readOnly(std::string_view subject, const fs::path& path) {
  return std::string(subject) + " " + path.string() +
         " cannot be written: it is read-only. Give your user write permission on it (for "
         "example with chmod u+w), then try again.";
}

// A data folder with a library holding one value, handed to the other user
// when this process is root (so that it is theirs), readable by them.
fs::path libraryIn(const TempDir& dir, const std::string& name) {
  const fs::path root = dir / name;
  fs::create_directories(root);
  {
    AppDatabase db(root / "store.sqlite");
    put(db, "kept", 10);
  }
  if (::geteuid() == 0) {
    for (const fs::path& p : {root, root / "store.sqlite"})
      EXPECT_EQ(::chown(p.c_str(), kOtherUid, kOtherGid), 0) << p;
  }
  return root;
}

TEST(StorageErrors, FailuresAPersonCanMendReadAsTheirCauseAndNextStep) {
  TempDir dir;
  // The other user must reach the rows' folders.
  ::chmod(dir.path().c_str(), 0755);
  const bool root = ::geteuid() == 0;

  struct Row {
    std::string name;
    std::function<Words()> run;
    Words expected;
  };
  std::vector<Row> rows;

  // A full disk: a small tmpfs filled to the last byte, else SQLite's page
  // limit standing in for it (what SQLite reports is the same).
  const fs::path diskRoot = dir / "disk";
  SmallDisk disk(diskRoot);
  rows.push_back({disk.mounted() ? "the disk is full" : "the disk is full (page limit)",
                  [&] {
                    AppDatabase db(diskRoot / "store.sqlite");
                    put(db, "kept", 10);
                    if (disk.mounted()) {
                      SmallDisk::fill(diskRoot / "filler");
                    } else {
                      db.write([](WriteTx& tx) { tx.execute("PRAGMA max_page_count = 16"); });
                    }
                    const Words words = wordsOf([&] { put(db, "big", 1 << 20); });
                    // Refused whole: what was there is there, and once space is
                    // free the same write goes through.
                    EXPECT_EQ(count(db), 1);
                    if (disk.mounted()) {
                      fs::remove(diskRoot / "filler");
                      put(db, "small", 1000);
                    } else {
                      db.write([](WriteTx& tx) { tx.execute("PRAGMA max_page_count = 100000"); });
                      put(db, "big", 1 << 20);
                    }
                    EXPECT_EQ(count(db), 2);
                    return words;
                  },
                  {full(diskRoot), kFullHint}});

  // A file the program keeps in the data folder (the discovery file), written
  // by a system call rather than by SQLite, on the same full disk.
  const auto writeDiscovery = [](const fs::path& root) {
    return wordsOf([&] {
      const fs::path file = root / "core-api.json";
      try {
        CoreAPIInfo{}.write(file);
      } catch (const std::system_error& error) {
        StorageErrors::rethrow(error, file, root);
      }
    });
  };
  rows.push_back({"a file of the data folder on a full disk",
                  [&] {
                    if (!disk.mounted()) {
                      return wordsOf([&] {
                        try {
                          throw std::system_error(ENOSPC, std::generic_category(), "write");
                        } catch (const std::system_error& error) {
                          StorageErrors::rethrow(error, diskRoot / "core-api.json", diskRoot);
                        }
                      });
                    }
                    SmallDisk::fill(diskRoot / "filler");
                    const Words words = writeDiscovery(diskRoot);
                    fs::remove(diskRoot / "filler");
                    EXPECT_FALSE(fs::exists(diskRoot / "core-api.json"));
                    return words;
                  },
                  {full(diskRoot), kFullHint}});

  // A write to the library at launch, as the other user.
  const auto writeLibraryAsOther = [](const fs::path& library) {
    return asOtherUser([&] {
      return wordsOf([&] {
        AppDatabase db(library);
        put(db, "new", 10);
      });
    });
  };

  // A read-only library at launch: the first write refuses it.
  const fs::path readOnlyRoot = libraryIn(dir, "read-only-library");
  ::chmod((readOnlyRoot / "store.sqlite").c_str(), 0444);
  rows.push_back({"a read-only library",
                  [&] { return writeLibraryAsOther(readOnlyRoot / "store.sqlite"); },
                  {readOnly("The library", readOnlyRoot / "store.sqlite"), kUnwritableHint}});

  // A data folder the library's journal cannot be written in.
  const fs::path lockedRoot = libraryIn(dir, "read-only-folder");
  ::chmod(lockedRoot.c_str(), 0555);
  rows.push_back({"a read-only data folder",
                  [&] { return writeLibraryAsOther(lockedRoot / "store.sqlite"); },
                  {readOnly("The data folder", lockedRoot), kUnwritableHint}});

  rows.push_back({"a file of a read-only data folder",
                  [&] { return asOtherUser([&] { return writeDiscovery(lockedRoot); }); },
                  {readOnly("The data folder", lockedRoot), kUnwritableHint}});

  // A damaged library.
  const fs::path damagedRoot = dir / "damaged";
  fs::create_directories(damagedRoot);
  {
    std::FILE* f = std::fopen((damagedRoot / "store.sqlite").c_str(), "we");
    ASSERT_TRUE(f);
    std::fputs("this is not a database file, just some text that is long enough to be read", f);
    std::fclose(f);
  }
  rows.push_back({"a damaged library",
                  [&] { return wordsOf([&] { AppDatabase db(damagedRoot / "store.sqlite"); }); },
                  {"The library " + (damagedRoot / "store.sqlite").string() +
                       " is damaged and cannot be read. Quit Larkwell and put back a copy of the "
                       "file from a backup.",
                   kDamagedHint}});

  // Folders of another owner (root's, run as the other user): the one in the
  // way is named, not the folder that could not be made inside it.
  const fs::path otherRoot = dir / "root-owned";
  fs::path takenRoot;
  const fs::path inRootOwned = fs::path("/") / ("larkwell-" + std::to_string(::getpid()));
  if (root) {
    fs::create_directories(otherRoot);
    ::chmod(otherRoot.c_str(), 0755);
    rows.push_back({"a data folder of another user",
                    [&] {
                      return asOtherUser([&] {
                        return wordsOf(
                            [&] { StorageErrors::prepareDataFolder(AppPaths(otherRoot)); });
                      });
                    },
                    {ownedByRoot("The data folder", otherRoot), kUnwritableHint}});

    takenRoot = libraryIn(dir, "root-owned-library");
    ::chown((takenRoot / "store.sqlite").c_str(), 0, 0);
    ::chmod((takenRoot / "store.sqlite").c_str(), 0644);
    rows.push_back({"a library of another user",
                    [&] { return writeLibraryAsOther(takenRoot / "store.sqlite"); },
                    {ownedByRoot("The library", takenRoot / "store.sqlite"), kUnwritableHint}});
  } else {
    // Without root no folder of another user can be made here; one that the
    // system gives root stands in: the data folder inside it cannot be made.
    if (::faccessat(AT_FDCWD, "/", W_OK, AT_EACCESS) == 0) {
      std::printf("skipped row: \"/\" is writable, so it is no folder of another user\n");
    } else {
      rows.push_back({"a folder of another user above the data folder",
                      [&] {
                        return wordsOf(
                            [&] { StorageErrors::prepareDataFolder(AppPaths(inRootOwned)); });
                      },
                      {ownedByRoot("The folder", "/"), kUnwritableHint}});
    }
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Words words = row.run();
    EXPECT_EQ(words, row.expected);
    // SQLite's own words stay in the log.
    for (const char* raw : {"SQLite", "INSERT", "while executing", "filesystem error",
                            "No space left", "Permission denied"})
      EXPECT_EQ(words.message.find(raw), std::string::npos) << raw;
  }
  // The read-only library kept what it held.
  ::chmod((readOnlyRoot / "store.sqlite").c_str(), 0644);
  ::chmod(lockedRoot.c_str(), 0755);
  AppDatabase kept(readOnlyRoot / "store.sqlite");
  EXPECT_EQ(count(kept), 1);
}

// When a failure stops the start, the same words say what could not be done
// and to start Larkwell again, not that nothing was saved or to try again.
TEST(StorageErrors, AtLaunchTheWordsSayToStartAgain) {
  const fs::path root = "/home/ann/.local/share/larkwell";
  const fs::path library = root / "store.sqlite";
  const std::string damaged = "The library " + library.string() +
                              " is damaged and cannot be read. Quit Larkwell and put back a copy "
                              "of the file from a backup.";
  const std::string readOnlyDisk =
      "The data folder " + root.string() +
      " cannot be written: the disk that holds it is mounted read-only. Mount it writable, or "
      "keep the data folder on another disk, then try again.";
  const struct {
    const char* name;
    std::string inSession;
    std::string atLaunch;
  } rows[] = {
      {"a full disk", full(root),
       "The disk that holds the data folder " + root.string() +
           " is full, so Larkwell cannot start. Free some space on that disk, then start "
           "Larkwell again."},
      {"a read-only library", readOnly("The library", library),
       "The library " + library.string() +
           " cannot be written: it is read-only. Give your user write permission on it (for "
           "example with chmod u+w), then start Larkwell again."},
      {"a data folder of another user", ownedByRoot("The data folder", root),
       "The data folder " + root.string() +
           " cannot be written: it belongs to the user root. Make your user its owner (for "
           "example with sudo chown), then start Larkwell again."},
      {"a read-only disk", readOnlyDisk,
       "The data folder " + root.string() +
           " cannot be written: the disk that holds it is mounted read-only. Mount it writable, "
           "or keep the data folder on another disk, then start Larkwell again."},
      {"a damaged library", damaged,
       "The library " + library.string() +
           " is damaged and cannot be read, so Larkwell cannot open it. Quit Larkwell, put back "
           "a copy of the file from a backup, then start Larkwell again."},
      {"other words", "Larkwell is already running with this data folder.",
       "Larkwell is already running with this data folder."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StorageErrors::atLaunch(row.inSession), row.atLaunch);
  }
  // The words a session shows are those the table starts from.
  TempDir dir;
  const fs::path broken = dir / "store.sqlite";
  std::ofstream(broken) << "this is not a database file, just some text that is long enough";
  const Words words = wordsOf([&] { AppDatabase db(broken); });
  EXPECT_EQ(StorageErrors::atLaunch(words.message),
            "The library " + broken.string() +
                " is damaged and cannot be read, so Larkwell cannot open it. Quit Larkwell, put "
                "back a copy of the file from a backup, then start Larkwell again.");
}

// Failures that are the program's, not the person's, pass on as they are.
TEST(StorageErrors, OtherFailuresPassUnchanged) {
  TempDir dir;
  AppDatabase db(dir / "store.sqlite");
  // A read block that tries to write, on a file that can be written.
  EXPECT_THROW(db.read([](const ReadTx& tx) { tx.statement("DELETE FROM kv"); }), DatabaseError);
  // A broken constraint.
  EXPECT_THROW(
      db.write([](WriteTx& tx) { tx.execute("INSERT INTO kv (key, value) VALUES ('k', NULL)"); }),
      DatabaseError);
  // A folder that is missing, not refused.
  EXPECT_THROW(AppDatabase(dir / "missing" / "store.sqlite"), DatabaseError);
  // In memory, a page limit is no disk of the person's.
  AppDatabase memory;
  memory.write([](WriteTx& tx) { tx.execute("PRAGMA max_page_count = 8"); });
  EXPECT_THROW(put(memory, "big", 1 << 20), DatabaseError);
}

}  // namespace
}  // namespace larkwell
