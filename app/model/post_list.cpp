#include "app/model/post_list.h"

#include <algorithm>

namespace larkwell {

PostList::PostList(const std::vector<Post>& posts) {
  entries_.reserve(posts.size());
  for (const Post& p : posts) entries_.push_back(std::make_unique<Entry>(PostSummary(p), PostListKey{}));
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

namespace {

bool idLess(const ListedSummary* a, const ListedSummary* b) {
  return a->post.id < b->post.id;
}

}  // namespace

PostIdIndex::PostIdIndex(const PostList::Entries& entries) {
  byId_.reserve(entries.size());
  for (const auto& entry : entries) byId_.push_back(entry.get());
  std::stable_sort(byId_.begin(), byId_.end(), idLess);
}

PostIdIndex::Entry* PostIdIndex::find(std::string_view id) const {
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), id,
                                   [](const Entry* e, std::string_view v) { return e->post.id < v; });
  return at != byId_.end() && (*at)->post.id == id ? *at : nullptr;
}

void PostIdIndex::insert(Entry* entry) {
  byId_.insert(std::upper_bound(byId_.begin(), byId_.end(), entry, idLess), entry);
}

void PostIdIndex::erase(const Entry* entry) {
  auto [at, end] = std::equal_range(byId_.begin(), byId_.end(), entry, idLess);
  for (; at != end; ++at) {
    if (*at == entry) {
      byId_.erase(at);
      return;
    }
  }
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
