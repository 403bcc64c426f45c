// Appending bytes to a response body whose extent the caller knows.
#pragma once

#include "Http/QelHttpResponse.h"

namespace qel::http {

// Grows the body by `count` bytes copied from `bytes`; false when it cannot.
bool AppendResponseBody(QelHttpResponse* response, const char* bytes, QelSizeT count);

}  // namespace qel::http
