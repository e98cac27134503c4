#include "FormDataBody.h"
