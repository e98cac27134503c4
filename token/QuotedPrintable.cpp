#include "QuotedPrintable.h"
