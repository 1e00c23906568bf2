#ifndef WAVWRAP_APP_SOURCE_SEEKING_H_
#define WAVWRAP_APP_SOURCE_SEEKING_H_

#include <vector>

#include "app/conversion.h"

/// Whether plan's sources, as a few spread over it show, can be read side by
/// side with no seeking between them: each small enough for one request, or in
/// memory already.
[[nodiscard]] bool sources_need_no_seeking(const std::vector<Conversion>& plan);

#endif  // WAVWRAP_APP_SOURCE_SEEKING_H_
