#pragma once
// Enumerations that several record families share.

#include "core/foundation/json.h"

namespace larkwell {

// Who performed a change.
LW_ENUM(Actor, user, agent, scheduler, engine, system);

// The shape of a post.
LW_ENUM(PostFormat, text, thread, image, carousel, video);

// The kind of post on its network; absent in target options means post.
LW_ENUM(PostType, post, reel, story, article);

// What the engine is asked to do with a post.
LW_ENUM(PublishMode, now, nativeSchedule);

// The networks of the system, in declaration order. fixture is a test network
// that the engine simulates.
LW_ENUM(Network, x, instagram, threads, tiktok, facebook, youtube, bluesky, nostr, discord, devto,
        fixture);

// The coding tables of the records and enumerations above are built once, in
// enums_coding.cpp.
LW_CODING_EXTERN(Actor, PostFormat, PostType, PublishMode, Network);

}  // namespace larkwell
