// Strings that hold secrets (passwords, tokens): their bytes are overwritten
// before the memory goes back to the allocator, in a way the compiler may not
// drop as a dead store.
#pragma once

#include "Os/QelString.h"

// Overwrites the whole buffer (content and spare capacity), then destroys.
void QelSecretStringDestruct(QelString* string);
// Replaces the content by a copy of source without ever handing a buffer that
// held the old secret back unwiped: the copy is built first, then the old
// buffer is wiped and freed. Null (string unchanged) when the copy fails.
QelString* QelSecretStringAssign(QelString* string, const QelString* source);
