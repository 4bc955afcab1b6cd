#include "dialog/help_text.h"

namespace tolvane::dialog {

const std::string_view kHelpText =
    "\tDesigned to support GRBL.\r\n\r\n"
    "\tDrag and Drop one or more .TAP files here.\r\n\r\n"
    "\tA Laser on command of S255, S1000, or S with set value will be inserted.\r\n"
    "\tZ position larger than 0.0 turns laser off, less than or equal to 0.0 turns laser on."
    "\r\n\r\n"
    "\tA new file with the same name but .TXT or .NC extension will be created in the same "
    "directory.\r\n\r\n"
    "\tGcode Z commands are optionally removed.\r\n\r\n"
    "\tLaser mode of M3 or M4 will be inserted.\r\n\r\n"
    "\tIf G20 or G21 isn't found prior to the first gcode X command one will be inserted.\r\n\r\n"
    "\tAny existing feedrate will optionally be replaced with the selected feedrate.\r\n\r\n"
    "\tInserting G4 delays allows time for a laser to cool down if needed.";

}  // namespace tolvane::dialog
