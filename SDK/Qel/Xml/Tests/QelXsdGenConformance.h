// The binding the conformance test walks: each binding's test program
// defines it (qel_add_xsd_binding_test writes that definition).
#pragma once

#include "Xml/QelXsdGenModel.h"

namespace qel::test {
extern const QelXsdGenBinding* const kConformanceBinding;
}
