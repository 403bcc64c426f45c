// The JSON module: the value type with its builder, accessors and writer,
// and the parser (see QelJsonValue.h).
#pragma once

#include "Json/QelJsonParser.h"
#include "Json/QelJsonValue.h"
