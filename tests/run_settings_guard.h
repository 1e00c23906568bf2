#ifndef WAVWRAP_TESTS_RUN_SETTINGS_GUARD_H_
#define WAVWRAP_TESTS_RUN_SETTINGS_GUARD_H_

#include "app/run_settings.h"

/// Puts back the process-wide settings as they were, when the test that
/// changed them ends, so no test depends on the one before.
class RunSettingsGuard {
 public:
  RunSettingsGuard() : saved_(run_settings) {}
  RunSettingsGuard(const RunSettingsGuard&) = delete;
  RunSettingsGuard& operator=(const RunSettingsGuard&) = delete;
  ~RunSettingsGuard() { run_settings = saved_; }

 private:
  RunSettings saved_;
};

#endif  // WAVWRAP_TESTS_RUN_SETTINGS_GUARD_H_
