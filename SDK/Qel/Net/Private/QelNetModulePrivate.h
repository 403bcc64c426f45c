// Hooks of the module table into the parts with process-wide state.
#pragma once

#include "Types/QelTypes.h"

namespace qel::net {

QelBool HostServiceGlobalsInitialize();
void HostServiceGlobalsUninitialize();
QelBool NetworkInterfaceGlobalsInitialize();
void NetworkInterfaceGlobalsUninitialize();
QelBool TransportManagerInitialize();
void TransportManagerUninitialize();

}  // namespace qel::net
