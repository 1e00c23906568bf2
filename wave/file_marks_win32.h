#ifndef WAVWRAP_WAVE_FILE_MARKS_WIN32_H_
#define WAVWRAP_WAVE_FILE_MARKS_WIN32_H_

/// Waits until no hidden file of the run is between its making and its mark
/// for deletion, or between its unmarking and its name, and keeps it so for
/// the rest of the process's life: a stop that then ends the process leaves
/// nothing. For a console's stop handler, on a thread of its own.
void hold_files_marked();

#endif  // WAVWRAP_WAVE_FILE_MARKS_WIN32_H_
