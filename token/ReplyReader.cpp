#include "ReplyReader.h"
