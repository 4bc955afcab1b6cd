// The numbers by which the window's resources, controls, commands and timers
// are known. Controls carry theirs as their object names, so that tests and
// tools driving the window find them by number.
#pragma once

namespace tolvane::ui {

// Resources.
inline constexpr int kIddAboutBox = 100;    // the About box
inline constexpr int kIdsAboutBox = 101;    // label of the "About" menu item
inline constexpr int kIddMainDialog = 102;  // the main window
inline constexpr int kIdrMainFrame = 128;   // the program's icon

// The label of the menu item that opens the About box (string 101).
inline constexpr const char kAboutMenuText[] = "&About...";

// System-menu command of the About item. NOTE: Windows keeps the low four bits
// of a system command for itself, so the item is matched with them cleared.
inline constexpr unsigned kIdmAboutBox = 0x0010;

// Controls of the main window.
inline constexpr int kIdcLog = 1000;  // help text, then the log of the last batch
inline constexpr int kIdcRemoveZ = 1001;
inline constexpr int kIdcOpenOut = 1003;
inline constexpr int kIdcS1000 = 1004;
inline constexpr int kIdcS255 = 1005;
inline constexpr int kIdcM3 = 1006;
inline constexpr int kIdcM4 = 1007;
inline constexpr int kIdcFeedRate = 1008;
inline constexpr int kIdcInch = 1009;
inline constexpr int kIdcMm = 1010;
inline constexpr int kIdcSCustom = 1011;
inline constexpr int kIdcLaserFO = 1012;
inline constexpr int kIdcReplaceF = 1013;
inline constexpr int kIdcInsertG4 = 1014;
inline constexpr int kIdcLineCount = 1015;
inline constexpr int kIdcSeconds = 1016;
inline constexpr int kIdcForceG4 = 1017;
inline constexpr int kIdcRemoveM8 = 1018;
inline constexpr int kIdcDivide10 = 1019;
inline constexpr int kIdcS500 = 1021;
inline constexpr int kIdcTxt = 1022;
inline constexpr int kIdcNc = 1023;
inline constexpr int kIdcWrap = 1025;

// A control that is never addressed (labels and group boxes).
inline constexpr int kIdcStatic = -1;

// The OK button of the About box.
inline constexpr int kIdOk = 1;

// Timers of the main window.
inline constexpr int kRaiseTimer = 1000;        // raises the window once after an output was opened
inline constexpr int kCommandLineTimer = 2000;  // runs the command line once the window is up
inline constexpr int kTimerPeriodMs = 500;

}  // namespace tolvane::ui
