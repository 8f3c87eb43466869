// glimrw's main window: the controls of the fixed layout, forwarding their events to TWindowLogic.
#pragma once
#include <QComboBox>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "raster/canvas/canvas.h"
#include "win/logic/keypad_layout.h"
#include "win/logic/window_logic.h"

class QApplication;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QMenu;
class TCommandLogWindow;
class TSessionLog;
class QPushButton;
class QTimer;

// Environment for a pixel-exact window whatever the desktop's scaling; before QApplication exists.
void PrepareEnvironment();
// Style, palette and font substitution of the classic window; after QApplication exists.
void PrepareApplicationLook(QApplication& app);
// The face colour of the window and of the paint box around the panel.
QRgb FaceColour();

// The surface's pixels as an image, sharing the memory (the surface must outlive it).
QImage SurfaceImage(TPaintBox& surface);

// Shows the paint box's pixels. Each paint first tells onPaint the area it is about to copy, so that
// the logic can draw the panel again when the window was uncovered.
class TPaintBoxWidget : public QWidget {
 public:
  TPaintBoxWidget(QWidget* parent, TPaintBox* surface);
  std::function<void(const TSurfaceRect& area)> onPaint;
  // True while the glass is shown darker (the backlight view).
  std::function<bool()> darkGlass;
  // Every surface pixel is shown as a zoom x zoom block, without smoothing.
  void SetZoom(int zoom) { zoom_ = zoom; }
  int Zoom() const { return zoom_; }
  // A key pressed while the paint box has the focus; true when it was taken.
  std::function<bool(QKeyEvent* event)> onKey;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QImage image_;  // over the surface's memory
  int zoom_ = 1;
};

// A drop-down list whose closed box shows the end of an item that is too wide for it: a port's
// path keeps its number ("…pts/12"), a listener's address its port.
class TElidingComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // The text the closed box shows.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TForm1 : public QWidget, public TFormView {
  Q_OBJECT
 public:
  explicit TForm1(TSerialLinks candidates, QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs FormCreate; false when the program is to end at once.
  bool FormCreate();
  TWindowLogic& Logic() { return *logic_; }
  TPaintBox& Surface() { return surface_.Box(); }
  // The surface's pixels as an image over the same memory: what the paint box shows once painted.
  QImage& PanelImage() { return image_; }

  TPaintBoxWidget* PaintBox;
  QPushButton* BtnStart;
  QTimer* CursorTimer;
  QGroupBox* GroupConfig;
  QComboBox* CBPort;
  QComboBox* CBBaud;
  QComboBox* CBCols;
  QComboBox* CBRows;
  QLabel* LBLBaud;
  QLabel* LBLCols;
  QLabel* LBLRows;
  QLabel* LBLPort;
  QGroupBox* GroupStatus;
  QLabel* LBLStatus1;
  QLabel* LBLStatus2;
  QLabel* LBLStatus3;
  QLabel* LBLStatDat1;
  QLabel* LBLStatDat2;
  QLabel* LBLStatDat3;
  // The keypad (an option): hidden unless asked for; its keys in matrix order, 'A' first.
  QGroupBox* GroupKeypad;
  QPushButton* BtnKeys[kKeypadRows * kKeypadColumns];

  // The panel's context menu as the logic has it now (items named as TPanelMenuItem::name).
  QMenu* MakePanelMenu(QWidget* parent);
  // The Port list's context menu: "Copy port name" puts the shown port's whole path or address on the
  // clipboard (the closed box shows only its end; the tooltip shows it whole).
  QMenu* MakePortMenu(QWidget* parent);
  // The session's lines, recording and trace: observes the logic's runs and feeds the Command log window.
  void SetSessionLog(TSessionLog* log);
  // The Command log window, once its menu item has opened it.
  TCommandLogWindow* CommandLog() const { return commandLog_; }

  // TFormView
  void SetStatusCaptions(const char* status1, const char* status2, const char* status3) override;
  void SetStatusValues(const char* value1, const char* value2, const char* value3) override;
  void SetStatusCaptionsEnabled(bool enabled) override;
  void AddItem(TCombo combo, const std::string& text) override;
  int ItemCount(TCombo combo) const override;
  void SelectItem(TCombo combo, int index) override;
  void SetChoicesEnabled(bool enabled) override;
  void SetStartCaption(const char* caption) override;
  void SetCursorTimerEnabled(bool enabled) override;
  void ShowInformation(const char* text) override;
  TPaintBox* PaintBoxSurface() override { return &surface_.Box(); }
  void InvalidatePaintBox(const TSurfaceRect& area) override;
  void ShowKeypad(bool shown) override;
  void ShowCommandLog() override;
  void SetZoom(int zoom) override;
  TScreenRoom ScreenRoom() const override;
  void CopyPicture(const TRgbImage& picture) override;
  std::string AskSavePath(const std::string& suggestedName) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QComboBox* Combo(TCombo combo) const;

  TPanelSurface surface_;
  QImage image_;
  std::unique_ptr<TWindowLogic> logic_;
  QList<QPair<QWidget*, int>> unzoomedTops_;  // the window's controls but the paint box, at zoom 1
  TSessionLog* sessionLog_ = nullptr;
  TCommandLogWindow* commandLog_ = nullptr;
};
