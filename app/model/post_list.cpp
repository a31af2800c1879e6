#include "app/model/post_list.h"

#include <algorithm>

namespace larkwell {

PostList::PostList(std::vector<Post> posts) {
  entries_.reserve(posts.size());
  for (Post& p : posts) entries_.push_back(std::make_unique<Entry>(Entry{std::move(p), {}}));
}

bool PostList::operator==(const PostList& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

bool operator==(const PostList& list, const std::vector<Post>& posts) {
  return std::equal(list.begin(), list.end(), posts.begin(), posts.end());
}

PostRefs::PostRefs(const PostList& posts) {
  refs_.reserve(posts.size());
  for (const Post& p : posts) refs_.push_back(&p);
}

PostRefs::PostRefs(const std::vector<Post>& posts) {
  refs_.reserve(posts.size());
  for (const Post& p : posts) refs_.push_back(&p);
}

}  // namespace larkwell
