// A rule that reaches into the check: the arrow test must refuse it.
#include "engine/check/check.h"
