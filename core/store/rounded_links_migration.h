#pragma once
// The body of migration "v2-tiktok-rounded-links": removes stored TikTok post
// links whose post identifier was rounded through a floating-point number. It
// runs once per database, inside the migration's write transaction, and edits
// the stored JSON documents rather than decoding them as today's Post, so it
// keeps working on files written before Post gained or changed a field.

#include "core/store/transaction.h"

namespace larkwell {

void dropRoundedTikTokLinks(WriteTx& tx);

}  // namespace larkwell
