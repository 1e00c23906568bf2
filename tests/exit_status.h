#ifndef WAVWRAP_TESTS_EXIT_STATUS_H_
#define WAVWRAP_TESTS_EXIT_STATUS_H_

/// What a parent sees of the -1 a failed run exits with: all of it on
/// Windows, its low 8 bits elsewhere.
#ifdef _WIN32
inline constexpr int kFailureExitStatus = -1;
#else
inline constexpr int kFailureExitStatus = 255;
#endif

#endif  // WAVWRAP_TESTS_EXIT_STATUS_H_
