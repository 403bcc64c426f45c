// The admin query made holding a list of items, as the client sends it. The
// list may be empty when read (a server's answer for a list nobody is on),
// so it is not a required value the generator would make a constructor of.
#pragma once

#include "Xmpp/Bindings/QelXmppMucAdminRecords.h"

// The query (or its sequence) holding shares of the items; null when memory
// runs out, with nothing left constructed.
QelXmppMucAdminQuery* QelXmppMucAdminQueryConstructWithItem(QelXmppMucAdminQuery* query,
                                                            const QelVector_QelXmppMucAdminItem* items,
                                                            QelAllocator* allocator);
QelXmppMucAdminQuerySequence* QelXmppMucAdminQuerySequenceConstructWithItem(QelXmppMucAdminQuerySequence* sequence,
                                                                            const QelVector_QelXmppMucAdminItem* items,
                                                                            QelAllocator* allocator);
