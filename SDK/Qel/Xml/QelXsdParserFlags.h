// Flags of the schema-driven reader, given at its construction.
#pragma once

#include "Types/QelTypes.h"

enum : QelUint {
  // Every sequence group is read as an all group.
  QEL_XSDPARSER_SequenceAsAll = 2,
  // Simple-type text is validated before it is converted.
  QEL_XSDPARSER_Validate = 4,
  // A failed validation fails the element instead of being only logged.
  QEL_XSDPARSER_ValidationFatal = 8,
};
