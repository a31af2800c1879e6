#pragma once
// The research area of the service: the steps every research change shares
// (save with its audit record, removal, the analytics event) and the helpers
// of briefs, runs and swipes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/service_area.h"
#include "core/service/service_contract.h"

namespace larkwell {

// Reads, changes and saves one brief in one transaction, with updatedAt, its
// audit record and its event.
using BriefChange = std::function<void(Brief&, WriteTx&)>;

// Reads, changes and saves one run in one transaction, with its audit record
// (the last step's message) and "runs.progress".
using RunChange = std::function<void(Run&)>;

class ResearchArea final : public ServiceArea {
 public:
  ResearchArea(ServiceShared& shared, CoreService& service);
  ~ResearchArea();

  // How many times the account's baseline the post reached, to one decimal
  // (halves away from zero): views, or likes on a likes account or a post
  // without a view count. None without a positive baseline or the count.
  static std::optional<double> outlierScore(const PostMetrics& metrics,
                                            std::optional<double> baseline, BaselineMetric metric);

  // ---- Used by the service's own operations only ----

  // Saves the record and its audit record in the transaction.
  template <class T>
  void saveResearch(WriteTx& tx, const T& record, Actor actor, std::string action,
                    std::string detail);
  // Deletes the record in one transaction with its audit record ("Removed " and
  // the kind in lower case), and announces it; notFound "<kind> <id> was not
  // found." when there is none.
  template <class T>
  void removeResearch(const std::string& id, std::string_view kind, Actor actor,
                      std::string action);
  // Queues the "research_action" analytics event of a user's or an agent's
  // change; nothing for the other actors.
  static void trackResearch(AfterCommit& after, std::string_view action, Actor actor);
  Brief mutateBrief(const std::string& id, Actor actor, std::string action,
                    const BriefChange& apply);
  // A checked finding with a new identifier; its evidence must exist.
  static Finding makeFinding(const ReadTx& tx, const FindingInput& input);
  Run mutateRun(const std::string& id, Actor actor, std::string action, const RunChange& apply);
};

}  // namespace larkwell
