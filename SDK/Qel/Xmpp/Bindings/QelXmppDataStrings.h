// The reader callbacks of the form binding's text holders under the names
// its callback table gives them; every binding's text holders share the
// runtime's one implementation.
#pragma once

#include "Xml/QelXsdGenCallbacks.h"

inline void* QelStringXsdCreate_(QelAllocator* allocator) { return QelXsdGenStringCreate(allocator); }
inline void QelStringXsdDestroy_(void* value, QelAllocator* allocator) { QelXsdGenStringDestroy(value, allocator); }
inline QelBool QelStringXsdSet_(void* holder, void* value) { return QelXsdGenStringSet(holder, value); }
