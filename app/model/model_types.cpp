/*
 * Decides which posts a schedule filter shows, converts the sidebar selection to and from JSON,
 * and makes composer requests. In the JSON an outer key names the kind of selection and "_0" holds
 * its raw value; toJson() and fromJson() share the same key constants, so a change to one of them
 * makes earlier saved text unreadable. Input that cannot be read ends in a DecodeError.
 */
#include "app/model/model_types.h"

#include "core/foundation/ids.h"

namespace larkwell {

LW_CODING_DEFINE(ResearchSection, CalendarMode);

bool filterShows(PostFilter filter, PostStatus status) {
  // There is no default case, so a compiler can warn when a new filter is added without a rule
  // here.
  switch (filter) {
    case PostFilter::all:
      return true;
    case PostFilter::needsApproval:
      return status == PostStatus::needsApproval;
    case PostFilter::scheduled:
      return status == PostStatus::scheduled || status == PostStatus::publishing;
    case PostFilter::draft:
      return status == PostStatus::draft;
    case PostFilter::published:
      return status == PostStatus::published;
    case PostFilter::failed:
      return status == PostStatus::failed;
  }
  // Reached only by a value outside the named filters, which shows nothing.
  return false;
}

namespace {

constexpr std::string_view kSchedule = "schedule";
constexpr std::string_view kResearch = "research";
constexpr std::string_view kPayload = "_0";

// Reads the inner object, such as {"_0":"swipes"}, as a case of E. The key serves only to build
// the error's path: a bad value under "research" is reported at research, then "_0", so the
// message points at the exact place.
template <class E>
E payloadCase(const Json& object, std::string_view key) {
  const CodingPath path{CodingKey::named(std::string(key))};
  if (!object.is_object())
    throw DecodeError(DecodeErrorKind::typeMismatch, path, "object",
                      "Expected an object with the key \"_0\".");
  const auto found = object.find(std::string(kPayload));
  if (found == object.end())
    throw DecodeError(DecodeErrorKind::keyNotFound,
                      {CodingKey::named(std::string(key)), CodingKey::named(std::string(kPayload))},
                      "String", "No value associated with the key \"_0\".");
  // The type is tested first because get<std::string>() throws its own error on other types. A
  // number and an unknown word both become none here, and so the same DecodeError.
  const std::optional<E> value =
      found->is_string() ? enumFromWire<E>(found->get<std::string>()) : std::nullopt;
  if (!value)
    throw DecodeError(DecodeErrorKind::dataCorrupted,
                      {CodingKey::named(std::string(key)), CodingKey::named(std::string(kPayload))},
                      "String", "The value is not one of the cases.");
  return *value;
}

}  // namespace

std::string SidebarItem::toJson() const {
  Json payload;
  std::string_view key;
  if (const PostFilter* filter = scheduleFilter()) {
    key = kSchedule;
    payload[std::string(kPayload)] = wireString(*filter);
  } else {
    key = kResearch;
    // The variant has just two alternatives, so without a filter this pointer is not null.
    payload[std::string(kPayload)] = wireString(*researchSection());
  }
  Json object;
  object[std::string(key)] = std::move(payload);
  return object.dump();
}

SidebarItem SidebarItem::fromJson(std::string_view text) {
  Json document;
  try {
    document = JSONCoding::parse(text);
  } catch (const DecodeError& error) {
    // Parsing errors are raised again under the SidebarItem type with an empty path, keeping the
    // parser's description as the message.
    throw DecodeError(DecodeErrorKind::dataCorrupted, {}, "SidebarItem", error.description());
  }
  if (!document.is_object())
    throw DecodeError(DecodeErrorKind::typeMismatch, {}, "SidebarItem",
                      "Expected to decode a dictionary but found another value.");
  const bool schedule = document.contains(std::string(kSchedule));
  const bool research = document.contains(std::string(kResearch));
  // Equal flags mean both keys or neither. Other keys are not counted, so
  // {"research":{"_0":"plan"},"x":1} is still read.
  if (schedule == research)
    throw DecodeError(DecodeErrorKind::typeMismatch, {}, "SidebarItem",
                      "Invalid number of keys found, expected one.");
  if (schedule)
    return SidebarItem::schedule(
        payloadCase<PostFilter>(document[std::string(kSchedule)], kSchedule));
  // The test above leaves exactly one key, so "research" must be present here.
  return SidebarItem::research(
      payloadCase<ResearchSection>(document[std::string(kResearch)], kResearch));
}

ComposerRequest ComposerRequest::newPost(std::optional<Timestamp> at) {
  ComposerRequest request;
  request.id = Ids::uuid();
  request.scheduledAt = at;
  return request;
}

ComposerRequest ComposerRequest::editingPost(const Post& post) {
  ComposerRequest request;
  // A new id, not the post's own, so opening the same post twice gives two separate sheets.
  request.id = Ids::uuid();
  request.editing = post;
  request.text = post.text;
  // The set merges repeats: two targets on the same account leave one id.
  for (const PostTarget& target : post.targets) request.accountIds.insert(target.accountId);
  request.scheduledAt = post.scheduledAt;
  request.sourceSwipeId = post.sourceSwipeId;
  request.hookId = post.hookId;
  request.ideaId = post.ideaId;
  return request;
}

}  // namespace larkwell
