#pragma once
// RateHistoryCache: what the rate context reads from the whole store, decoded
// once and kept between checks: every account, each account's recorded writes,
// the writes planned by scheduled, publishing and failed posts, and the
// publication times of posts changed in the last 48 hours, already merged into
// each account's writes.
//
// Every use compares the store's change numbers of the tables involved
// (ReadTx::tableVersion) with those the cached parts were read under, and
// re-reads only what may have changed: a changed "accounts" or "posts" table is
// read again, a changed "kv" table makes each account's counters be read again
// as bytes and decoded only when the bytes differ. The merged writes depend on
// the 48-hour cut-off as well; they are kept for as long as no publication time
// crosses it. A rolled-back transaction moves every change number, so nothing
// read from it survives. So a check that follows no change reads only the small
// key/value entries of blocks and quotas, however long the history.
//
// Used inside the caller's transaction only; the store runs one at a time, and
// the cache's own state sits in a Locked box that is held only to swap a
// snapshot pointer.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/foundation/locked.h"
#include "core/foundation/timestamp.h"
#include "core/rules/rate_limit_rules.h"
#include "core/store/transaction.h"

namespace larkwell {

class RateHistoryCache {
 public:
  // One planned write as the context derives it, before "now" is applied.
  struct PlannedSource {
    std::string postId;
    std::string accountId;
    std::optional<Timestamp> at;  // retryAt, else the post's scheduledAt
    std::optional<int64_t> replies;
  };

  // What the rate context is made of; shared read-only between checks.
  struct History {
    std::shared_ptr<const std::vector<Account>> accounts;
    std::shared_ptr<const std::vector<PlannedSource>> planned;
    std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> writes;
  };

  // The history as the transaction sees it, for the cut-off `now - 48 hours`.
  // Throws when a query fails or a stored record does not decode.
  History history(const ReadTx& tx, Timestamp now);

 private:
  struct Counters {
    std::string bytes;
    std::vector<Timestamp> writes;
  };
  struct Published {
    std::string accountId;
    Timestamp publishedAt;
    Timestamp updatedAt;
  };
  struct Snapshot {
    uint64_t accountsVersion = 0;
    std::shared_ptr<const std::vector<Account>> accounts;

    uint64_t postsVersion = 0;
    Timestamp postsCutoff;  // the cut-off the recent posts were read with
    std::shared_ptr<const std::vector<PlannedSource>> planned;
    std::shared_ptr<const std::vector<Published>> published;

    uint64_t kvVersion = 0;
    std::shared_ptr<const std::map<std::string, Counters>> counters;

    // The merged writes, valid for cut-offs in [mergedFrom, mergedUntil].
    std::shared_ptr<const std::map<std::string, std::vector<Timestamp>>> merged;
    Timestamp mergedFrom;
    Timestamp mergedUntil;
  };

  Locked<std::shared_ptr<const Snapshot>> snapshot_;
};

}  // namespace larkwell
