// Shared and weak pointers of unknown pointee type. Every QelSharedPtr_<T>
// and QelWeakPtr_<T> has the same four words, so a holder that keeps pointers
// of any type (property values) keeps them in these records and hands them
// back to callers who know the type.
#pragma once

#include "Os/QelSharedPtrInline.h"

QEL_SHAREDPTR_DECLARE(void)
