#include "DeviceCaps.h"
