// What the payload records offer beyond the generated object model: a
// property from two texts and a property as a string pair, and the module's
// start-up.
#pragma once

#include "Os/QelStringPair.h"
#include "Protocol/QelProtocolModule.h"
#include "Protocol/QelProtocolRecords.h"

// A property with copies of the two texts; null (an empty handle) when
// memory runs out.
QelProtocolProperty* QelProtocolPropertyConstructFromStrings(QelProtocolProperty* property, const char* name,
                                                             const char* value, QelAllocator* allocator);
// The property's name and value as a pair of new strings from the property's
// allocator; null, with nothing built, for an empty handle or when memory
// runs out.
QelPair_QelString__QelString* QelPairConstructFromProtocolProperty(QelPair_QelString__QelString* pair,
                                                                   const QelProtocolProperty* property);
