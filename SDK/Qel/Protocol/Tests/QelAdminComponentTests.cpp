#include "Protocol/QelAdminComponent.h"
