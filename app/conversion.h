#ifndef WAVWRAP_APP_CONVERSION_H_
#define WAVWRAP_APP_CONVERSION_H_

#include <string>

/// One planned conversion: a listing entry and the destination name it maps to.
struct Conversion {
  std::string source_name;
  std::string destination_name;
  // False when the listing had no entry of that name: there is none, but for one made since.
  bool destination_may_exist = true;
};

/// What ends the run at an entry: its message and the name it names.
struct Failure {
  const char* message;
  const char* name;
  bool of_destination;    // writing or naming the destination, which a full disk may fail
  bool may_pass = false;  // met ahead of its turn or at its commit, and maybe the doing of the files beside it
};

#endif  // WAVWRAP_APP_CONVERSION_H_
