#include "ResponseBuffer.h"
