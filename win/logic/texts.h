// The window's own texts, used exactly as they are by every front-end and its tests.
#pragma once

#include "glimr/version.h"

constexpr const char* kApplicationTitle = GLIMR_PRODUCT;  // the task bar's name of the program
constexpr const char* kVersionText = GLIMR_VERSION;
constexpr const char* kWindowCaption = GLIMR_WINDOW_CAPTION;
constexpr const char* kStartCaption = "Start";
constexpr const char* kStopCaption = "Stop";
constexpr const char* kNoPortsText = "No COM Ports Found.";
// The Port list's context menu: its item puts the whole path or address of the shown port on the clipboard.
constexpr const char* kCopyPortItem = "Copy port name";
constexpr const char* kOpenErrorText = "Error: Serial Port could not be opened.";

// The panel's context menu item that opens the Command log window, and that window's texts.
constexpr const char* kCommandLogItem = "Command log";
constexpr const char* kCommandLogCaption = "Glimr - Command log";
constexpr const char* kCommandLogPause = "Pause";
constexpr const char* kCommandLogClear = "Clear";
constexpr const char* kCommandLogCopy = "Copy";
