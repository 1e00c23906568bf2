#ifndef WAVWRAP_WAVE_LENT_H_
#define WAVWRAP_WAVE_LENT_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

/// An object lent to the caller for the lifetime of this value. The threads
/// that convert may come and go many times in a run, and keep nothing of
/// their own, as a thread's own objects are freed badly at its end (twice by
/// MinGW's runtime; glibc aborts where it lacks memory to note their freeing).
/// So objects are kept for the process's life in a few slots, taken without a
/// lock, which every file would otherwise wait on; past them, one is made for
/// the loan.
template <typename Object>
class Lent {
 public:
  Lent() {
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (!taken_[i].exchange(true, std::memory_order_acquire)) {
        try {
          if (!kept_[i]) kept_[i] = std::make_unique<Object>();  // the slot's own, while it is taken
        } catch (...) {
          taken_[i].store(false, std::memory_order_release);
          throw;
        }
        slot_ = i;
        object_ = kept_[i].get();
        return;
      }
    }
    made_ = std::make_unique<Object>();
    object_ = made_.get();
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  ~Lent() {
    if (slot_ < kSlots) taken_[slot_].store(false, std::memory_order_release);
  }

  Object& operator*() const { return *object_; }
  Object* operator->() const { return object_; }

 private:
  // More than the threads that convert at once (at most eight workers and
  // the run); a loan past them is served all the same.
  static constexpr std::size_t kSlots = 16;
  static inline std::array<std::atomic<bool>, kSlots> taken_{};
  static inline std::array<std::unique_ptr<Object>, kSlots> kept_{};
  std::size_t slot_ = kSlots;
  std::unique_ptr<Object> made_;
  Object* object_ = nullptr;
};

#endif  // WAVWRAP_WAVE_LENT_H_
