// Router G-code read as words and modal state: where the tool goes on each
// line, whether it cuts, and the arcs' paths. The check of an output and the
// GRBL-safe conversion share it.
#pragma once

#include "engine/gcode/geometry.h"
#include "engine/gcode/plain_block.h"
#include "engine/gcode/program.h"
#include "engine/gcode/router.h"
#include "engine/gcode/words.h"
