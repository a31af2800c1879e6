#include "core/store/rounded_links_migration.h"

namespace larkwell {

// The repair lands with the post records.
void dropRoundedTikTokLinks(WriteTx&) {}

}  // namespace larkwell
