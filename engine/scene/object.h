#pragma once
// The base of everything a Ref<T> can point at (scene objects and components). Its life token is shared with every
// handle; destroying the object clears the token, so that handles read as empty from then on.
#include <memory>

namespace engine {

struct LifeToken {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  virtual ~Object() { life_->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::shared_ptr<LifeToken>& Life() const { return life_; }

 protected:
  friend class World;
  friend class SceneObject;
  void Kill() { life_->alive = false; }

 private:
  std::shared_ptr<LifeToken> life_;
};

// A handle that reads as empty (nullptr) once its target is destroyed. T may be an interface that the target
// object implements (found with dynamic_cast). Never keep raw pointers across frames: keep a Ref.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {  // NOLINT: implicit, like a pointer
    if (!p) return;
    const Object* o;
    if constexpr (std::is_base_of_v<Object, T>) o = p; else o = dynamic_cast<const Object*>(p);
    if (o) life_ = o->Life(); else ptr_ = nullptr;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  T* Get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { life_.reset(); ptr_ = nullptr; }

  // Equality by target; two empty handles are equal.
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

 private:
  std::shared_ptr<LifeToken> life_;
  T* ptr_ = nullptr;
};

}  // namespace engine
