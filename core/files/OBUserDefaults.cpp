#include "core/files/OBUserDefaults.h"
