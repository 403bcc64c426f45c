// Roots built from the members of their alternatives: the framed sequence
// from its required open and close, and bare bodies (records without a
// handle, for QelXmppRootConstructFromRecord) holding either alternative.
#pragma once

#include "Xmpp/Bindings/QelXmppRoot.h"

// Content index 2 holding a new sequence built from copies of open and
// close; null, with the root owning nothing, when something cannot be made.
QelXmppRoot* QelXmppRootConstructS0(QelXmppRoot* root, const QelXmppFramingOpen* open, const QelXmppFramingClose* close,
                                    QelAllocator* allocator);
// A bare body whose content is built as the matching constructor builds it;
// null when something cannot be made.
QelXsdRecord_QelXmppRoot* QelXmppRootBodyCreateStream(const QelXmppStreamsMessage* stream, QelAllocator* allocator);
QelXsdRecord_QelXmppRoot* QelXmppRootBodyCreateS0(const QelXmppFramingOpen* open, const QelXmppFramingClose* close,
                                                  QelAllocator* allocator);
