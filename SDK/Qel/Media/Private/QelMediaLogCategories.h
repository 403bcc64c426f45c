// Registration of the media module's log categories, one step per module
// table. Each step registers its whole list; Forget marks them unknown again.
#pragma once

#include "Types/QelTypes.h"

namespace qel::media {

QelBool RegisterVideoPayloadCategories();
void ForgetVideoPayloadCategories();
QelBool RegisterH264PayloadCategories();
void ForgetH264PayloadCategories();
// All nine are attempted; only the delay-difference and bandwidth-adjustment
// framework categories may fail without failing the step.
QelBool RegisterRtpMediaCategories();
void ForgetRtpMediaCategories();
QelInt LogMediaConnection();

}  // namespace qel::media
