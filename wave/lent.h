#ifndef WAVWRAP_WAVE_LENT_H_
#define WAVWRAP_WAVE_LENT_H_

#include <mutex>
#include <utility>

/// An Object lent to the caller for the lifetime of this value, from a pool
/// kept for the process's life and never larger than the most ever lent at
/// once: threads that convert come and go at every stop, and keep nothing of
/// their own, as a thread's own objects are freed badly at its end (twice by
/// MinGW's runtime; glibc aborts where it lacks memory to note their freeing).
template <typename Object>
class Lent {
 public:
  Lent() {
    const std::lock_guard lock(mutex_);
    if (free_ == nullptr) {
      node_ = new Node;  // NOLINT(cppcoreguidelines-owning-memory): the pool's, for the process's life
    } else {
      node_ = std::exchange(free_, free_->next_free);
    }
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  ~Lent() {
    const std::lock_guard lock(mutex_);
    node_->next_free = std::exchange(free_, node_);
  }

  Object& operator*() const { return node_->object; }
  Object* operator->() const { return &node_->object; }

 private:
  struct Node {
    Object object{};
    Node* next_free = nullptr;
  };
  static inline std::mutex mutex_;
  static inline Node* free_ = nullptr;
  Node* node_;
};

#endif  // WAVWRAP_WAVE_LENT_H_
