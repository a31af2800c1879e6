#include "app/model/post_list.h"

#include <algorithm>

namespace larkwell {

PostList::PostList(const std::vector<Post>& posts) {
  entries_.reserve(posts.size());
  for (const Post& p : posts) entries_.push_back(std::make_unique<Entry>(Entry{PostSummary(p), {}}));
}

bool PostList::operator==(const PostList& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool operator==(const PostList& list, const std::vector<PostSummary>& posts) {
  return std::equal(list.begin(), list.end(), posts.begin(), posts.end());
}

bool operator==(const PostList& list, const std::vector<Post>& posts) {
  return std::equal(list.begin(), list.end(), posts.begin(), posts.end(),
                    [](const PostSummary& a, const Post& b) { return a == PostSummary(b); });
}

PostRefs::PostRefs(const PostList& posts) {
  refs_.reserve(posts.size());
  for (const PostSummary& p : posts) refs_.push_back(&p);
}

PostRefs::PostRefs(const std::vector<Post>& posts) {
  hold({posts.begin(), posts.end()});
}

PostRefs::PostRefs(std::initializer_list<PostSummary> posts) {
  hold(posts);
}

void PostRefs::hold(std::vector<PostSummary> posts) {
  auto held = std::make_shared<const std::vector<PostSummary>>(std::move(posts));
  refs_.reserve(held->size());
  for (const PostSummary& p : *held) refs_.push_back(&p);
  held_ = std::move(held);
}

PostRefs::PostRefs(const std::vector<PostSummary>& posts) {
  refs_.reserve(posts.size());
  for (const PostSummary& p : posts) refs_.push_back(&p);
}

}  // namespace larkwell
