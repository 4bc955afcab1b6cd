// A small router job whose conversion with the default settings is known
// exactly, shared by the batch and command-line tests.
#pragma once

namespace tolvane::testing {

inline constexpr const char* kRouterFile =
    "%\nG90\nG21\nG0Z5.000\nT1\nS12000M3\nG0X0.000Y0.000Z5.000\nG0X10.000Y10.000Z5.000\n"
    "G1Z-1.000F500.0\nG1X20.000Y10.000F1500.0\nG1X20.000Y20.000\nG0Z5.000\nG0X0.000Y0.000\n"
    "M5\nM30\n%\n";
// Its summary with the default settings.
inline constexpr const char* kSummary =
    "Min X = 20.000000, Y = 10.000000, Max X = 20.000000, Y = 20.000000, Done.";

}  // namespace tolvane::testing
