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

#endif  // WAVWRAP_APP_CONVERSION_H_
