// The window's own texts, used exactly as they are by every front-end and its tests.
#pragma once

constexpr const char* kApplicationTitle = "Glimr";  // the task bar's name of the program
constexpr const char* kVersionText = "0.9.1.0";
constexpr const char* kWindowCaption = "Glimr - Beta2";
constexpr const char* kStartCaption = "Start";
constexpr const char* kStopCaption = "Stop";
constexpr const char* kNoPortsText = "No COM Ports Found.";
constexpr const char* kOpenErrorText = "Error: Serial Port could not be opened.";
