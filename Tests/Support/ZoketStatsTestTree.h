// A full statistics tree for the tests and benchmarks of its forms: one user
// in two rooms, sixteen participants with a camera, a microphone and a share
// each, and four local devices, every name distinct.
#pragma once

#include "Api/Records/ZoketStats.h"

void ZoketStatsBuildFullTree(ZoketEndpointStats* endpoint, QelAllocator* allocator);
