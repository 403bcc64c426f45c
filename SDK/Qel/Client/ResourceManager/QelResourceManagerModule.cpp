#include "Client/ResourceManager/QelResourceManagerModule.h"

#include "Client/ResourceManager/Private/QelResourceManagerLog.h"
#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

QelInt resourceManagerCategory = -1;
QelInt resourceManagerUpdatesCategory = -1;
QelInt resourceManagerInputsCategory = -1;

// At every start: the log forgets its categories when its last user stops,
// and registering a name it still knows answers the same index.
QelBool ResourceManagerRegisterCategory(QelInt* index, const char* name, const char* description) {
  *index = QelLogRegisterCategory(name, description);
  return *index >= 0;
}

QelBool ResourceManagerRegisterMain() {
  return ResourceManagerRegisterCategory(&resourceManagerCategory, "QelResourceManager", "Resource manager logging");
}
QelBool ResourceManagerRegisterUpdates() {
  return ResourceManagerRegisterCategory(&resourceManagerUpdatesCategory, "QelResourceManagerUpdates",
                                         "Resource Manager Updates");
}
QelBool ResourceManagerRegisterInputs() {
  return ResourceManagerRegisterCategory(&resourceManagerInputsCategory, "QelResourceManagerInputs",
                                         "Resource Manager Inputs");
}
void ResourceManagerUnregisterClasses() { (void)QelConstraintClassesUnregister(); }

const QelModuleTableEntry kResourceManagerModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {ResourceManagerRegisterMain, nullptr},
    {ResourceManagerRegisterUpdates, nullptr},
    {ResourceManagerRegisterInputs, nullptr},
    {QelConstraintClassRegistryInitialize, QelConstraintClassRegistryUninitialize},
    {QelConstraintClassesRegister, ResourceManagerUnregisterClasses},
};

QelInt resourceManagerUseCount = 0;

}  // namespace

QelInt QelResourceManagerLogCategory_(void) { return resourceManagerCategory; }
QelInt QelResourceManagerUpdatesLogCategory_(void) { return resourceManagerUpdatesCategory; }
QelInt QelResourceManagerInputsLogCategory_(void) { return resourceManagerInputsCategory; }

QelBool QelResourceManagerInitialize(void) {
  return QelModuleInitialize(kResourceManagerModules, std::size(kResourceManagerModules), &resourceManagerUseCount);
}

void QelResourceManagerUninitialize(void) {
  QelModuleUninitialize(kResourceManagerModules, std::size(kResourceManagerModules), &resourceManagerUseCount);
}
