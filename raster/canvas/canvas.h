// The window back-end's drawing surface: the paint box's pixels kept in an image that the window
// shows. Qt appears only here and in win/qt/.
#pragma once
#include <QImage>
#include <QRect>
#include <functional>

#include "raster/graph_de.h"

struct TPaintBox {
  QImage image;                                // 505 x 113, RGB32
  QRgb faceColour = qRgb(0xEF, 0xEF, 0xEF);    // what clBtnFace stands for
  std::function<void(const QRect&)> changed;  // told of every drawn area (the widget schedules a repaint)
};

void OpenCanvas(TPaintBox* paintBox);
void CloseCanvas();
