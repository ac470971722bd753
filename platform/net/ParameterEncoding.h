#pragma once

// The form encoding of request parameters, used for GET queries and POST bodies alike: pairs
// "name=value" joined by "&", names of every dictionary level in ascending case-insensitive order,
// nested dictionaries as "outer[inner]", arrays as "name[]" once per element, numbers as their
// decimal text, null as the bare name. Pure functions, callable from any thread.

#include "net/ParameterValue.h"

#include <string>
#include <string_view>

namespace net {

// Percent-encodes the UTF-8 bytes of text, keeping only ASCII letters, digits and "-_.[]".
std::string percentEscape(std::string_view text);

// The encoded parameters; empty for no parameters.
std::string queryStringFromParameters(const Parameters& parameters);

} // namespace net
