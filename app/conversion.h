#ifndef WAVWRAP_APP_CONVERSION_H_
#define WAVWRAP_APP_CONVERSION_H_

#include <string>

/// One planned conversion: a listing entry and the destination name it maps to.
struct Conversion {
  std::string source_name;
  std::string destination_name;
  bool destination_listed = true;  // false when the listing had no entry of that name
};

#endif  // WAVWRAP_APP_CONVERSION_H_
