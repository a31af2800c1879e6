#pragma once
// The texts of the confirmation that deletes a post's published copies from
// their networks: which networks, which accounts, and by which route. The main
// window's confirmation and the post inspector show the same words.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/contract/account.h"
#include "core/contract/post.h"

namespace larkwell::NetworkDelete {

using AccountLookup = std::function<std::optional<Account>(const std::string& accountId)>;

// The targets that are published and carry a remote identifier, in target
// order: the copies a delete reaches.
std::vector<PostTarget> published(const Post& post);

// The phrases over any list of targets (the inspector names the targets a
// network's scheduler holds with them too).
// Their networks' display names, each once, sorted, joined as one phrase.
QString names(const std::vector<PostTarget>& targets);
// "@handle" per target (the network's name when its account is unknown),
// repeats kept, joined as one phrase.
QString handles(const std::vector<PostTarget>& targets, const AccountLookup& account);
// "through your developer app" when every target went through it (an empty
// list too), "through your signed-in browser session" when none did, else both.
QString route(const std::vector<PostTarget>& targets);
// Their networks' display names, each once, sorted, joined as one phrase
// ("Instagram and X").
QString networkNames(const Post& post);
// "@handle" per published target (the network's name when its account is
// unknown), repeats kept, joined as one phrase.
QString handles(const Post& post, const AccountLookup& account);
// Whether the copies go through the developer app, the browser session or both.
QString route(const Post& post);

// "Delete this post from Instagram and X?"; without the post, "Delete this post?".
QString title(const std::optional<Post>& post);
// "Delete from Instagram and X".
QString actionTitle(const Post& post);
// "It is removed from @a and @b through …. This cannot be undone."
QString message(const Post& post, const AccountLookup& account);

}  // namespace larkwell::NetworkDelete
