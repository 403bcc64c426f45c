// Start-up and shut-down of the media-description binding: the foundation,
// the XML module whose reader and writers it uses, and its log category.
// Use-counted; start-up and shut-down run on one thread.
#pragma once

#include "Types/QelTypes.h"

// False, with nothing left started, when a module below fails to start.
QelBool QelVeruBindingInitialize(void);
void QelVeruBindingUninitialize(void);
// The binding's log category; -1 before the first start.
QelInt QelVeruGetLogCategory(void);
