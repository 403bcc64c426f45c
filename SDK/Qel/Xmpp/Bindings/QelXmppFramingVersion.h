// The version of a framing element as text, and whether it is the one
// version RFC 7395 knows ("1", byte for byte: "1.0" is not it).
#pragma once

#include "Xmpp/Bindings/QelXmppFraming.h"

// The version's text ("" when its string has no buffer), or null when the
// element carries no version.
const char* QelXmppFramingOpenGetVersion(const QelXmppFramingOpen* x);
const char* QelXmppFramingCloseGetVersion(const QelXmppFramingClose* x);
const QelString* QelXmppFramingCloseGetVersionString(const QelXmppFramingClose* x);
const char* QelXmppFramingOpenGetVersion1();
const char* QelXmppFramingCloseGetVersion1();
QelBool QelXmppFramingOpenIsVersion1(const QelXmppFramingOpen* x);
QelBool QelXmppFramingCloseIsVersion1(const QelXmppFramingClose* x);
