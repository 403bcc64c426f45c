// The reason texts of reply result codes, for log lines only: on the wire a
// result travels as its number.
#pragma once

#include "Types/QelTypes.h"

// A constant text of static storage for every code; "Unknown error" for a
// code the table does not list. Never null; callable from any thread.
const char* QelScipResultCodeGetText(QelUint code);
