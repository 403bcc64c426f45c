// The translation logs under the binding's category and needs nothing the
// binding does not start, so its start-up is the binding's (use-counted
// there).
#include "Session/QelVeruTransportTranslation.h"
#include "Veru/QelVeruModule.h"

QelBool QelVeruTranslationInitialize(void) { return QelVeruBindingInitialize(); }

void QelVeruTranslationUninitialize(void) { QelVeruBindingUninitialize(); }

QelInt QelVeruTranslationGetLogCategory(void) { return QelVeruGetLogCategory(); }
