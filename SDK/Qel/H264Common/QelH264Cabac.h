// Initial state of a CABAC context variable (H.264 9.3.1.1). The slice-wide
// initialisation needs the standard's (m, n) tables, which this module does
// not carry; CABAC slices are refused before they reach it.
#pragma once

#include "H264Common/QelH264SliceContext.h"

// From (m, n) at the slice QP (taken into 0 to 51): preCtxState = n + ((m x
// QP) >> 4) limited to 1..126; up to 63 it gives state 63 - pre with MPS 0,
// above it state pre - 64 with MPS 1.
void QelH264CabacInitContext(QelH264CabacContext* context, QelInt sliceQp, QelInt m, QelInt n);
