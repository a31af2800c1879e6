#pragma once
// The steps every research change shares, for the service's research sources
// only: the record saved with its audit record, and a removal with its audit
// record and event.

#include <cctype>
#include <string>

#include "core/service/core_service.h"
#include "core/store/docs.h"
#include "core/store/stored_research.h"

namespace larkwell {

template <class T>
void ResearchArea::saveResearch(WriteTx& tx, const T& record, Actor actor, std::string action,
                                std::string detail) {
  static_assert(StoredDocument<T>);
  Docs::save(tx, record);
  logOperation(tx, actor, std::move(action), std::move(detail));
}

template <class T>
void ResearchArea::removeResearch(const std::string& id, std::string_view kind, Actor actor,
                                  std::string action) {
  static_assert(StoredDocument<T>);
  std::string lower(kind);
  // The kinds are fixed English words.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  change([&](WriteTx& tx, AfterCommit& after) {
    if (!Docs::remove<T>(tx, id)) throw CoreError::notFound(kind, id);
    logOperation(tx, actor, std::move(action), "Removed " + lower + " " + id);
    after.emit(CoreEventKind::researchChanged, {id});
  });
}

}  // namespace larkwell
