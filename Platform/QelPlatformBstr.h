// BSTR: a UTF-16 text that carries its length. The characters are preceded
// by their byte count and followed by a terminator, so a BSTR reads as a C
// text too, but it may hold NUL characters inside. A null BSTR is the empty
// text. Every BSTR comes from SysAllocString or SysAllocStringLen and goes
// back through SysFreeString, whoever holds it last.
#pragma once

#include "Platform/QelPlatformComTypes.h"

typedef OLECHAR* BSTR;

// Null when the text is null or memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// A BSTR of `length` characters copied from `text`, or all zero when `text`
// is null. Null when memory runs out or the length cannot be represented.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Null is ignored.
void SysFreeString(BSTR text);
// Characters, without the terminator; 0 for null.
UINT SysStringLen(BSTR text);
