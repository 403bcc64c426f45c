// How handlers read their arguments: by name from the request's query, the
// first parameter of that name counting. An absent argument reads as the
// empty text, 0 or false. Integers follow one rule: leading white space, an
// optional sign, decimal digits up to the first other character; no digits
// give 0, a value beyond the kind's range its largest (or, signed, smallest)
// value, and a minus before an unsigned value negates it modulo 2^width.
#pragma once

#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

QelUint ZoketScriptBridgeArgumentUint(const QelUri* request, const char* name);
QelInt ZoketScriptBridgeArgumentInt(const QelUri* request, const char* name);
QelInt64 ZoketScriptBridgeArgumentInt64(const QelUri* request, const char* name);
// True only for the exact text "true".
QelBool ZoketScriptBridgeArgumentBool(const QelUri* request, const char* name);
// The decoded text; "" when absent.
const char* ZoketScriptBridgeArgumentString(const QelUri* request, const char* name);
// The handle of the object whose id the argument holds, when the table holds
// it under the type; null otherwise.
const void* ZoketScriptBridgeArgumentHandle(ZoketScriptBridge* bridge, const QelUri* request, const char* name,
                                            ZoketScriptBridgeObjectType type);
