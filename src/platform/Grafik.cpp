#include "Grafik.h"
