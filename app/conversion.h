#ifndef WAVWRAP_APP_CONVERSION_H_
#define WAVWRAP_APP_CONVERSION_H_

#include <string>

#include "files/file_system.h"

/// One planned conversion: a listing entry and the destination name it maps to.
struct Conversion {
  std::string source_name;
  std::string destination_name;
  // False when the listing had no entry of that name: there is none, but for one made since.
  bool destination_may_exist = true;
  // True when the listing said the source is a regular file: it is opened
  // without a look first.
  bool source_listed_regular = false;
};

/// What ends the run at an entry: its message, the name it names, whether the
/// files beside it may have caused it, and the failed call's error.
struct Failure {
  const char* message;
  const char* name;
  FailureCause cause = FailureCause::kOwn;
  int error = 0;  // the failed call's (last_error), for the system to word; 0 where none failed
};

#endif  // WAVWRAP_APP_CONVERSION_H_
