// The window program's panel for a replayed run: the paint box image as the window would show it.
#pragma once
#include <QImage>
#include <cstddef>
#include <cstdint>

// A fresh 505 x 113 paint box in the face colour, bound as the window's FormCreate binds it, with the
// blink as the window timer leaves it at Start (phase 0, block not shown).
void OpenWindowPanel();
// Start: ResetModule, then SetGeometry(columns, rows).
void StartWindowRun(uint8_t columns, uint8_t rows);
// After the stream: the window's repaint (DrawFrame, then RedrawDisplay) if asked, then the timer's ticks.
void FinishWindowRun(bool repaint, unsigned ticks);
const QImage& WindowPanelImage();
bool SaveWindowPng(const char* path);
void CloseWindowPanel();

// The whole road for one stream: open, start, every byte through IntakeByte, finish; the image.
QImage RenderWindowStream(const uint8_t* bytes, size_t count, uint8_t columns, uint8_t rows, bool repaint,
                          unsigned ticks);
