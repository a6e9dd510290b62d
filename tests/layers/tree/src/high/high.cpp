#include "high/high.h"
#include "base/base.h"
