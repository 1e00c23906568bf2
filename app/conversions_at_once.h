#ifndef WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
#define WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_

/// How many files of the current folder to convert at once: the CPUs the
/// process may run on, at most 8; 1 on a rotating disk, whose head would seek
/// between the files, and where the system makes no unnamed files.
[[nodiscard]] unsigned conversions_at_once();

#endif  // WAVWRAP_APP_CONVERSIONS_AT_ONCE_H_
