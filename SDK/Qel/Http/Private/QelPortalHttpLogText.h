// Request and response texts as the portal log shows them: the values of
// elements and fields that carry passwords, PINs or tokens are masked.
#pragma once

#include "Os/QelString.h"

#include <string_view>

namespace qel::http {

// Replaces out by the text with every secret value masked; false when out
// cannot grow.
bool MaskSecrets(std::string_view text, QelString* out);

}  // namespace qel::http
