#pragma once

#include <functional>

class QWidget;

// The program's run after QApplication is made: the single-instance check, the application
// delegate with its main window, start-up, the command line, the event loop. Returns the exit
// code.
//
// The main window is painted before the second half of start-up runs, so the window never
// waits for the address book or the history: both fill in after the first paint.
// `onFirstPaint`, when given, is called once the main window has been painted for the first
// time (the start-up benchmark stops its clock there).
int applicationMain(const std::function<void(QWidget* mainWindow)>& onFirstPaint = {});
