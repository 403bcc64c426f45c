#include "Protocol/QelProps.h"
