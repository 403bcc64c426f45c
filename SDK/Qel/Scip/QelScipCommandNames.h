// What the signalling stack asks of the session control binding beyond the
// generated object model: the command version it speaks and the name of a
// command choice's alternative by its index.
#pragma once

#include "Os/QelTypes.h"

// The command version written on every commands element.
QelUint QelScipGetVersion();
// "sessionInitiate" to "genericCommand" for 1 to 13, "unparsed" for 14 (kept
// markup) and "Unknown enum" for anything else (0 included: nothing chosen).
const char* QelScipCommandContentChoiceToCStr(QelUint index);
