#include "app/run_progress.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

#include <new>

#include "app/console.h"

namespace {

using Clock = std::chrono::steady_clock;

// Work that ends within this shows nothing; longer work shows its line from then on.
constexpr std::chrono::seconds kQuietFor{1};
constexpr std::chrono::milliseconds kRedrawEvery{250};
// The rate is of the last few seconds, so that a slower disk under the page
// cache shows soon.
constexpr std::chrono::seconds kRateOver{4};
constexpr std::size_t kRateSamples = kRateOver / kRedrawEvery;
constexpr std::size_t kSizesBetweenLooks = 64;

std::string bytes_shown(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    (void)std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    return text;
  }
  constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  for (; value >= 999.5 && unit + 1 < std::size(kUnits); ++unit) value /= 1024;
  const char* format = value < 9.995 ? "%.2f %s" : value < 99.95 ? "%.1f %s" : "%.0f %s";
  (void)std::snprintf(text, sizeof text, format, value, kUnits[unit]);
  return text;
}

std::string time_shown(double seconds) {
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  const auto whole = static_cast<unsigned>(seconds);
  char text[16];
  if (whole < 3600) {
    (void)std::snprintf(text, sizeof text, "%u:%02u", whole / 60, whole % 60);
  } else {
    (void)std::snprintf(text, sizeof text, "%u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string progress_numbers(std::uint64_t done, std::uint64_t total, double bytes_per_second) {
  total = std::max(total, done);
  // Whole percents, 100 only at the end; none of nothing (empty sources alone).
  std::string percent = "--";
  if (total > 0) {
    percent = std::to_string(total == done ? 100U
                                           : std::min(99U, static_cast<unsigned>(100.0 * static_cast<double>(done) /
                                                                                 static_cast<double>(total))));
  }
  const double left = bytes_per_second > 0 ? static_cast<double>(total - done) / bytes_per_second : -1;
  return bytes_shown(done) + " / " + bytes_shown(total) + "  " + percent + "%  " +
         bytes_shown(static_cast<std::uint64_t>(bytes_per_second)) + "/s  " + time_shown(left);
}

RunProgress::WatchedCopy::WatchedCopy(RunProgress* progress, std::size_t index) : progress_(progress), index_(index) {
  if (progress_ == nullptr) return;
  const std::lock_guard locked(progress_->mutex_);
  progress_->done_ -= std::exchange(progress_->copied_[index_], 0);
  progress_->copies_.push_back({index_, Clock::now()});
}

RunProgress::WatchedCopy::~WatchedCopy() {
  if (progress_ == nullptr) return;
  const std::lock_guard locked(progress_->mutex_);
  std::erase_if(progress_->copies_, [this](const Copy& copy) { return copy.index == index_; });
}

CopyCounter RunProgress::WatchedCopy::counter() const {
  if (progress_ == nullptr) return {};
  return [progress = progress_, index = index_](std::uint64_t bytes) {
    const std::lock_guard locked(progress->mutex_);
    progress->copied_[index] += bytes;
    progress->done_ += bytes;
  };
}

RunProgress::RunProgress(const std::vector<Conversion>& plan, unsigned converters) : plan_(plan) {
  if (plan.empty() || progress_columns() == 0) return;
  try {
    // Had now, so that no copy watched allocates: one a converter at most.
    copies_.reserve(converters);
    copied_.resize(plan.size());
    drawer_ = std::thread([this] {
      try {
        draw_until_ended();
      } catch (const std::bad_alloc&) {  // the line is only a help: the run goes on without it
      }
    });
  } catch (const std::system_error&) {  // no thread to be had: the run goes on unwatched
  } catch (const std::bad_alloc&) {
  }
}

RunProgress::~RunProgress() {
  if (!watched()) return;
  {
    const std::lock_guard locked(mutex_);
    ending_ = true;
  }
  ended_.notify_one();
  drawer_.join();
  end_progress_line();
}

RunProgress::WatchedCopy RunProgress::watch_copy(const Conversion& conversion) {
  if (!watched()) return {nullptr, 0};
  return {this, static_cast<std::size_t>(&conversion - plan_.data())};
}

// False once the run ends. Timed by system_clock, whose wait every Unix has
// (pthread_cond_timedwait): a step of the clock only moves one redraw.
bool RunProgress::wait_for(Clock::duration time) {
  std::unique_lock locked(mutex_);
  return !ended_.wait_until(locked, std::chrono::system_clock::now() + time, [this] { return ending_; });
}

void RunProgress::draw_until_ended() {
  struct Sample {
    Clock::time_point time;
    std::uint64_t done;
  };
  std::array<Sample, kRateSamples> samples;
  samples.fill({Clock::now(), 0});
  if (!wait_for(kQuietFor)) return;
  // Sizes by name: the line's total only, never what a conversion relies on.
  // Looked at now and then, so that a run that ends meanwhile need not wait
  // for the rest of a slow card's folder.
  std::uint64_t total = 0;
  for (std::size_t index = 0; index < plan_.size(); ++index) {
    if (index % kSizesBetweenLooks == kSizesBetweenLooks - 1 && !wait_for(Clock::duration::zero())) return;
    total += size_without_opening(plan_[index].source_name.c_str());
  }
  for (std::size_t round = 0;; ++round) {
    const Clock::time_point now = Clock::now();
    std::uint64_t done = 0;
    std::string name;
    {
      const std::lock_guard locked(mutex_);
      if (ending_) return;
      done = done_;
      // The file written for longest, once it has lasted.
      const auto oldest = std::ranges::min_element(copies_, {}, &Copy::begun);
      if (oldest != copies_.end() && now - oldest->begun >= kQuietFor) name = plan_[oldest->index].destination_name;
    }
    const Sample& first = samples[(round + 1) % kRateSamples];
    const double seconds = std::chrono::duration<double>(now - first.time).count();
    const double rate = seconds > 0 ? static_cast<double>(done - first.done) / seconds : 0;
    samples[round % kRateSamples] = {now, done};
    show_progress_line(progress_numbers(done, total, rate), name.empty() ? nullptr : name.c_str());
    if (!wait_for(kRedrawEvery - (Clock::now() - now))) return;
  }
}
