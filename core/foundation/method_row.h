#pragma once
// A protocol method as one row of data. A channel that calls or serves a set of
// JSON-RPC methods keeps one table of rows, one constexpr row per method, and
// its code takes the row: the method's wire name, its parameter and result
// record types and the channel's own rules for it are written once, in the
// table, never again at the call.
//
// MethodRow holds what every channel's row has: the method's name (a case of
// the channel's name enum, whose wire string the coder knows) and the two record
// types. A channel derives its row from it and adds its own columns: the engine
// client's rows add a time limit, whether the call makes the engine busy and how
// its errors map; a serving table adds whatever its frame needs per method.

#include <string>

#include "core/foundation/json.h"

namespace larkwell {

template <class NameT, class ParamsT, class ResultT>
struct MethodRow {
  using Name = NameT;
  using Params = ParamsT;
  using Result = ResultT;

  Name name;

  const std::string& wireName() const { return wireString(name); }
};

// Any row derived from MethodRow.
template <class Row>
concept MethodRowType = requires(const Row& row) {
  typename Row::Params;
  typename Row::Result;
  { row.wireName() } -> std::convertible_to<const std::string&>;
};

}  // namespace larkwell
