#pragma once
// The body of migration "v2-tiktok-rounded-links": removes stored TikTok post
// links whose post identifier was rounded through a floating-point number. It
// runs once per database, inside the migration's write transaction.

#include "core/store/transaction.h"

namespace larkwell {

void dropRoundedTikTokLinks(WriteTx& tx);

}  // namespace larkwell
