#pragma once
// NoDestructor<T>: a value built in place on first use and never destroyed.
//
// For the fixed tables that the core's threads read (catalogues, codecs,
// compiled patterns, statement texts). A function-local static with a
// destructor registers it with exit() when it is first built, so a process
// that ends through exit() while a request still runs (a library's exit(1) on
// a lost display, say) destroys the table under that request. A table held
// here has no destructor: it stays readable until the process is gone, and its
// memory is the process's until then.
//
//   const Table& table() {
//     static const NoDestructor<Table> table(buildTable());
//     return *table;
//   }

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace larkwell {

template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    std::construct_at(reinterpret_cast<T*>(storage_), std::forward<Args>(args)...);
  }
  // Trivial, so that a static of this type registers nothing with exit().
  ~NoDestructor() = default;
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& operator*() const { return get(); }
  T& operator*() { return get(); }
  const T* operator->() const { return &get(); }
  T* operator->() { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

static_assert(std::is_trivially_destructible_v<NoDestructor<std::unique_ptr<int>>>);

}  // namespace larkwell
