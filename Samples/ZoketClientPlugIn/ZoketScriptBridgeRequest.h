// The page's request text at the boundary, before the bridge sees it: the
// bounds a request must keep and its parse into the request address. A
// request is refused as malformed (the page gets no reply, as for a text
// that makes no address) when
//  - it is longer than the byte limit or splits into more parameters (path
//    segments and name=value pairs) than the parameter limit. Both are
//    checked on the text before anything is allocated: every parameter costs
//    strings and vectors of its own, so a hostile page could otherwise make
//    the plug-in take memory out of all proportion to the text;
//  - it holds a NUL byte, or its method name, a parameter name or the value
//    of an object parameter decodes to text with a NUL: readers of C texts
//    would see those cut short ("api/GetVersion%00junk" would run
//    GetVersion). Other values keep what they decode to.
// Every refusal is logged once, as one warning of the bridge's category.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"

// 1 MiB is ample for every method; the most arguments a method takes are a
// few dozen.
constexpr QelSizeT ZOKET_SCRIPTBRIDGE_REQUEST_BYTE_LIMIT_DEFAULT = 1 << 20;
constexpr QelSizeT ZOKET_SCRIPTBRIDGE_REQUEST_PARAMETER_LIMIT_DEFAULT = 256;

// Settings of the process, for every element of every page; 0 gives the
// default back.
void ZoketScriptBridgeSetRequestLimits(QelSizeT bytes, QelSizeT parameters);
QelSizeT ZoketScriptBridgeGetRequestByteLimit(void);
QelSizeT ZoketScriptBridgeGetRequestParameterLimit(void);

// False (and logged) when a request of `length` bytes is over the byte
// limit. For shells that must convert the text first: a request of that
// many UTF-16 units has at least as many bytes of UTF-8.
QelBool ZoketScriptBridgeRequestLengthAcceptable(QelSizeT length);

// Parses `length` bytes of request text, read relative to
// "http://localhost/", into `request` with the allocator. False, with
// nothing to destroy, when the request is refused as malformed or memory
// runs out.
QelBool ZoketScriptBridgeParseRequest(QelUri* request, const char* text, QelSizeT length, QelAllocator* allocator);
