#pragma once
// Boxed<T>: an optional value kept on the heap, one pointer wide when absent.
// For large records that are mostly absent, held many thousand times (a
// target's per-network options: every post holds a few targets, and the
// application holds every post). It reads like std::optional, converts to and
// from it, copies deeply, and codes like it: an absent field is left out.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/foundation/json.h"

namespace larkwell {

template <class T>
class Boxed {
  // A type converting to T that is none of T, Boxed<T>, std::optional<T> and
  // std::nullopt_t, which have overloads of their own.
  template <class U>
  static constexpr bool ConvertsOnlyTo =
      std::is_convertible_v<U, T> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
      !std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>;

 public:
  using value_type = T;

  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(const T& value) : value_(std::make_unique<T>(value)) {}
  Boxed(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const std::optional<T>& value) {
    if (value) value_ = std::make_unique<T>(*value);
  }
  Boxed(std::optional<T>&& value) {
    if (value) value_ = std::make_unique<T>(std::move(*value));
  }
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  Boxed& operator=(const T& value) { return *this = Boxed(value); }
  Boxed& operator=(T&& value) { return *this = Boxed(std::move(value)); }
  Boxed& operator=(const std::optional<T>& value) { return *this = Boxed(value); }
  Boxed& operator=(std::optional<T>&& value) { return *this = Boxed(std::move(value)); }
  // Anything else a T is made from (a text from a string literal), as
  // std::optional<T> takes it.
  template <class U>
  requires ConvertsOnlyTo<U> Boxed& operator=(U&& value) {
    return *this = Boxed(T(std::forward<U>(value)));
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }
  T& value() {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
  std::optional<T> optional() const { return *this; }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    return a.value_ ? (b.value_ && *a.value_ == *b.value_) : !b.value_;
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.value_; }
  friend bool operator==(const Boxed& a, const T& b) { return a.value_ && *a.value_ == b; }
  friend bool operator==(const Boxed& a, const std::optional<T>& b) {
    return a.value_ ? (b && *a.value_ == *b) : !b;
  }
  template <class U>
  requires ConvertsOnlyTo<U>
  friend bool operator==(const Boxed& a, const U& b) { return a.value_ && *a.value_ == b; }

 private:
  std::unique_ptr<T> value_;
};

namespace coding {
template <class T>
struct IsOptional<Boxed<T>> : std::true_type {};
}  // namespace coding

}  // namespace larkwell
