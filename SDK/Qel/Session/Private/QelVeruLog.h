// Logging of the translation under its own category.
#pragma once

#include "Os/QelLog.h"
#include "Session/QelVeruTransportTranslation.h"

#define QEL_VERU_LOG(level, ...) QEL_LOG((level), QelVeruTranslationGetLogCategory(), __VA_ARGS__)
