/*
 * Builds the main window from the layout table and stands between Qt and TWindowLogic: clicks,
 * list choices, timer ticks and keys become calls on logic_, and the logic changes the window
 * through the TFormView overrides. The panel's pixels live in surface_, and the paint box shows
 * them through an image over the same memory, so a change becomes visible once InvalidatePaintBox
 * has scheduled a paint. PrepareEnvironment runs before QApplication exists,
 * PrepareApplicationLook after it, then the form is constructed and FormCreate is called. Closing
 * or destroying the form tells the logic through FormClose.
 */
#include "win/qt/form1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cstdlib>

#include "win/logic/layout.h"
#include "win/logic/texts.h"
#include "win/qt/command_log_window.h"

namespace {

// The drop-down items are 16 pixels high.
class TItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The width stays as the style computes it from the item's text; only the height is replaced.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kWindowLayout.itemHeight);
    return size;
  }
};

QComboBox* MakeCombo(QWidget* parent) {
  auto* combo = new TElidingComboBox(parent);
  combo->setEditable(false);
  // setItemDelegate does not take ownership, so the delegate is parented to the combo and goes
  // with it.
  combo->setItemDelegate(new TItemDelegate(combo));
  // Item texts such as a pseudo-terminal's path or a listener's address are wider than the box.
  combo->view()->setMinimumWidth(160);
  // The closed box may show only the end of an item, so the tooltip follows the selection with the
  // whole text.
  QObject::connect(combo, &QComboBox::currentTextChanged, combo, &QWidget::setToolTip);
  return combo;
}

QFont WindowFont() {
  QFont font(kWindowLayout.fontName);
  // A size in pixels does not depend on the screen's DPI, as a point size would, so texts keep
  // fitting the fixed layout.
  font.setPixelSize(kWindowLayout.fontPixelHeight);
  return font;
}

// An auto-sized label: as wide as its text, which for the value labels ends at the layout's edge.
void SetAutoSizeText(QLabel* label, const QString& text, bool growLeft) {
  label->setText(text);
  const int width = label->fontMetrics().horizontalAdvance(text);
  const QRect g = label->geometry();
  // Growing left keeps the right edge fixed: with the edge at 200, a text 30 pixels wide starts at
  // 170 and one 50 wide at 150. An empty text keeps a width of 3. Otherwise the left edge stays
  // and the right one moves.
  if (growLeft) {
    const int w = text.isEmpty() ? 3 : width;
    label->setGeometry(kWindowLayout.valueRightEdge - w, g.top(), w, g.height());
  } else {
    label->setGeometry(g.left(), g.top(), width, g.height());
  }
}

// The keyboard's keys that are keypad keys while the panel has the focus; 0 for any other.
uint8_t KeyboardKeypadKey(int qtKey) {
  // Return on the main block and Enter on the number pad are two different Qt keys, and both give
  // the keypad's Enter.
  switch (qtKey) {
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    default: return 0;
  }
}

}  // namespace

void PrepareEnvironment() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_FONT_DPI", "96");
  // Both scale the window even with scaling switched off.
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

QRgb FaceColour() { return kFaceColour; }

void PrepareApplicationLook(QApplication& app) {
  // The factory returns null for a style it does not have; the application then keeps its current
  // one. setStyle takes ownership of the new style.
  if (QStyle* style = QStyleFactory::create("Windows")) app.setStyle(style);
  // A desktop theme would otherwise choose the face colour, and the paint box must match it.
  app.setPalette(QPalette(QColor::fromRgb(kFaceColour)));
  QFont::insertSubstitution(kWindowLayout.fontName, "Liberation Sans");
  app.setFont(WindowFont());  // the message boxes too
}

// ---- drop-down list ----

QString TElidingComboBox::ShownText() const {
  // Measures the edit field with the current style, so the result follows the box's width and
  // font. The item itself is not changed: currentText() still gives the whole text for the tooltip
  // and the copy command.
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The label is drawn one pixel inside the field on each side.
  return fontMetrics().elidedText(currentText(), Qt::ElideLeft, field.width() - 2);
}

// Draws the frame and arrow first, then the label over them with the shortened text put into the
// local option only.
void TElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  option.currentText = ShownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- paint box ----

QImage SurfaceImage(TPaintBox& surface) {
  // Format_RGB32 is the surface's pixel layout: 0xFFRRGGBB words, top row first.
  return QImage(reinterpret_cast<uchar*>(surface.pixels), surface.width, surface.height, surface.stride,
                QImage::Format_RGB32);
}

TPaintBoxWidget::TPaintBoxWidget(QWidget* parent, TPaintBox* surface)
    : QWidget(parent), image_(SurfaceImage(*surface)) {
  // Qt does not erase the background before a paint, which avoids flicker but leaves the covering
  // of the pixels to paintEvent.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBoxWidget::keyPressEvent(QKeyEvent* event) {
  // A key that is not taken goes to the base class, which ignores it so that it travels on to the
  // parent widget.
  if (!onKey || !onKey(event)) QWidget::keyPressEvent(event);
}

void TPaintBoxWidget::paintEvent(QPaintEvent* event) {
  // The surface pixels under the paint, whole blocks at a zoom.
  const QRect r = event->rect();
  const int z = zoom_;
  // QRect's right and bottom are inclusive, so both corners are divided separately to take in
  // partly covered blocks. At zoom 2, a paint of x 3 to 8 needs surface columns 1 to 4, and the
  // target below becomes x 2 to 9. The intersection keeps the source inside the image.
  const QRect source = QRect(QPoint(r.left() / z, r.top() / z), QPoint(r.right() / z, r.bottom() / z)) & image_.rect();
  // Called before any copying, because the logic may draw into the surface here and the lines
  // below must show the result. TSurfaceRect's right and bottom are exclusive, hence the + 1.
  if (onPaint) onPaint({source.left(), source.top(), source.right() + 1, source.bottom() + 1});
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect target(source.topLeft() * z, source.size() * z);
  if (darkGlass && darkGlass()) {
    // Darkening works on a copy. Done in image_ it would change the surface itself, and each
    // further paint would darken the same pixels again.
    QImage shown = image_.copy(source);
    DarkenGlass(reinterpret_cast<TPixel*>(shown.bits()), shown.width(), shown.height(), shown.bytesPerLine());
    painter.drawImage(target, shown);
  } else {
    painter.drawImage(target, image_, source);
  }
}

// ---- the window ----

TForm1::TForm1(TSerialLinks candidates, QWidget* parent)
    : QWidget(parent), surface_(kFaceColour), image_(SurfaceImage(surface_.Box())) {
  // surface_ is declared before image_ and so is built first, which the initialiser of image_
  // needs, as it points into the surface's pixels.
  setObjectName("Form1");
  setWindowTitle(kWindowCaption);
  setFont(WindowFont());
  setFixedSize(kWindowLayout.clientWidth, kWindowLayout.clientHeight);
  move(kWindowLayout.left, kWindowLayout.top);

  // Every control as the layout table places it; parents come before their children in the table.
  QWidget* widgets[kControlCount] = {};
  for (const TControlLayout& c : kControls) {
    QWidget* parent = c.parent == kNoParent ? this : widgets[static_cast<int>(c.parent)];
    QWidget* w = nullptr;
    switch (c.kind) {
      case TControlKind::PaintBox: w = new TPaintBoxWidget(parent, &surface_.Box()); break;
      case TControlKind::Button: w = new QPushButton(c.caption, parent); break;
      case TControlKind::GroupBox: w = new QGroupBox(c.caption, parent); break;
      case TControlKind::Label: {
        auto* label = new QLabel(c.caption, parent);
        if (c.rightAligned) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        w = label;
        break;
      }
      case TControlKind::ComboBox: w = MakeCombo(parent); break;
    }
    w->setObjectName(c.name);
    w->setGeometry(c.left, c.top, c.width, c.height);
    w->setEnabled(c.enabled);
    // Stored by id so that later table rows can find it as their parent; a child's position is
    // relative to that parent.
    widgets[static_cast<int>(c.id)] = w;
  }
  // The casts below are unchecked: the kind in each table row must match the class of the member
  // its id is assigned to.
  auto at = [&widgets](TControl id) { return widgets[static_cast<int>(id)]; };
  PaintBox = static_cast<TPaintBoxWidget*>(at(TControl::PaintBox));
  BtnStart = static_cast<QPushButton*>(at(TControl::BtnStart));
  GroupConfig = static_cast<QGroupBox*>(at(TControl::GroupConfig));
  LBLPort = static_cast<QLabel*>(at(TControl::LBLPort));
  CBPort = static_cast<QComboBox*>(at(TControl::CBPort));
  LBLBaud = static_cast<QLabel*>(at(TControl::LBLBaud));
  CBBaud = static_cast<QComboBox*>(at(TControl::CBBaud));
  LBLCols = static_cast<QLabel*>(at(TControl::LBLCols));
  CBCols = static_cast<QComboBox*>(at(TControl::CBCols));
  LBLRows = static_cast<QLabel*>(at(TControl::LBLRows));
  CBRows = static_cast<QComboBox*>(at(TControl::CBRows));
  GroupStatus = static_cast<QGroupBox*>(at(TControl::GroupStatus));
  LBLStatus1 = static_cast<QLabel*>(at(TControl::LBLStatus1));
  LBLStatus2 = static_cast<QLabel*>(at(TControl::LBLStatus2));
  LBLStatus3 = static_cast<QLabel*>(at(TControl::LBLStatus3));
  LBLStatDat1 = static_cast<QLabel*>(at(TControl::LBLStatDat1));
  LBLStatDat2 = static_cast<QLabel*>(at(TControl::LBLStatDat2));
  LBLStatDat3 = static_cast<QLabel*>(at(TControl::LBLStatDat3));
  // setTabOrder links one pair at a time, so the pairs have to be made in order, each starting
  // with the widget that ended the one before.
  for (int i = 0; i + 1 < kFocusCount; ++i) setTabOrder(at(kFocusOrder[i]), at(kFocusOrder[i + 1]));

  CursorTimer = new QTimer(this);
  CursorTimer->setObjectName("CursorTimer");
  CursorTimer->setInterval(kCursorIntervalMs);

  GroupKeypad = new QGroupBox(kKeypadGroupCaption, this);
  GroupKeypad->setObjectName("GroupKeypad");
  GroupKeypad->setGeometry(kKeypadGroupRect.left, kKeypadGroupRect.top, kKeypadGroupRect.width,
                           kKeypadGroupRect.height);
  // Rows and columns count from 1. The key's letter gives the slot in BtnKeys, 'A' in 0 and 'B' in
  // 1, so the matrix may hold only letters that stay inside the array.
  for (uint8_t row = 1; row <= kKeypadRows; ++row) {
    for (uint8_t col = 1; col <= kKeypadColumns; ++col) {
      const uint8_t key = KeypadMatrixKey(row, col);
      const TKeypadRect r = KeypadKeyRect(row, col);
      auto* button = new QPushButton(KeypadKeyCaption(row, col), GroupKeypad);
      button->setObjectName(QString("BtnKey") + QChar(key));
      button->setGeometry(r.left, r.top, r.width, r.height);
      button->setFocusPolicy(Qt::NoFocus);  // the keyboard's keys stay with the panel
      button->setToolTip(QString("sends %1").arg(QChar(key)));
      // The key is sent as the button goes down, not on release. logic_ does not exist yet at this
      // point; the lambda reads it only when a press arrives.
      connect(button, &QPushButton::pressed, this, [this, key] { logic_->KeypadKeyPress(key); });
      BtnKeys[key - 'A'] = button;
    }
  }
  GroupKeypad->hide();

  PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu is built anew at each request so that it shows the logic's present state. popup()
    // returns at once, so the menu has to delete itself when it closes.
    QMenu* menu = MakePanelMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(PaintBox->mapToGlobal(at));
  });
  CBPort->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(CBPort, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = MakePortMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(CBPort->mapToGlobal(at));
  });
  PaintBox->onKey = [this](QKeyEvent* event) {
    const uint8_t key = KeyboardKeypadKey(event->key());
    // Returning false hands the key back to the widget's normal handling. A repeat of a held key
    // is still taken, so it does not travel on to the parent.
    if (key == 0 || !logic_->KeypadShown()) return false;
    // A held key sends once: the keypad has no auto-repeat of its own.
    if (!event->isAutoRepeat()) logic_->KeypadKeyPress(key);
    return true;
  };

  // Runs after the last direct child is made, the hidden keypad included, so that SetZoom moves
  // them all. Controls inside a group box are left out because they move with it.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != PaintBox) unzoomedTops_.append({child, child->y()});
  // On many keyboards plus is the shifted equals key, so Ctrl with equals zooms in without Shift.
  for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
    auto* zoomIn = new QShortcut(keys, this);
    connect(zoomIn, &QShortcut::activated, this, [this] { logic_->PanelMenuCommand(TPanelCommand::ZoomIn); });
  }
  auto* zoomOut = new QShortcut(QKeySequence::ZoomOut, this);
  connect(zoomOut, &QShortcut::activated, this, [this] { logic_->PanelMenuCommand(TPanelCommand::ZoomOut); });

  // Made after the controls, because the logic gets this form as its view and its calls reach
  // them.
  logic_ = std::make_unique<TWindowLogic>(*this, std::move(candidates));
  PaintBox->onPaint = [this](const TSurfaceRect& area) { logic_->PaintBoxPaintEvent(area); };
  PaintBox->darkGlass = [this] { return logic_->GlassDimmed(); };
  connect(BtnStart, &QPushButton::clicked, this, [this] { logic_->BtnStartClick(); });
  connect(CursorTimer, &QTimer::timeout, this, [this] { logic_->CursorTimerTimer(); });
  // activated comes only from a choice by the user. SelectItem's setCurrentIndex does not emit it,
  // so a selection made by the logic is not reported back as a change.
  connect(CBPort, &QComboBox::activated, this, [this](int index) { logic_->CBPortChange(index); });
  connect(CBBaud, &QComboBox::activated, this, [this](int index) { logic_->CBBaudChange(index); });
  connect(CBCols, &QComboBox::activated, this, [this](int index) { logic_->CBColsChange(index); });
  connect(CBRows, &QComboBox::activated, this, [this](int index) { logic_->CBRowsChange(index); });

  CursorTimer->start();
}

TForm1::~TForm1() {
  // A window that was closed first has already made this call in closeEvent, so FormClose has to
  // bear being called twice.
  logic_->FormClose();
  // logic_ is destroyed before the QWidget base deletes the child widgets, so the paint box
  // outlives it and must not keep this callback.
  PaintBox->onPaint = nullptr;
}

QMenu* TForm1::MakePanelMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  for (const TPanelMenuItem& item : logic_->PanelMenu()) {
    if (item.separatorBefore) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromStdString(item.text));
    action->setObjectName(item.name);
    action->setEnabled(item.enabled);
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    // Shown beside the item; the form's own shortcuts do the work.
    if (*item.shortcut != 0) action->setShortcut(QKeySequence(item.shortcut));
    // Copied out because the lambda outlives the loop's item.
    const TPanelCommand command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { logic_->PanelMenuCommand(command); });
  }
  return menu;
}

QMenu* TForm1::MakePortMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* copy = menu->addAction(kCopyPortItem);
  copy->setObjectName("CopyPortItem");
  copy->setEnabled(CBPort->count() > 0);
  // The text is read when the item is chosen, not when the menu is made, and it is the whole text
  // rather than the shortened one.
  connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(CBPort->currentText()); });
  return menu;
}

void TForm1::SetZoom(int zoom) {
  const TZoomedWindow w = ZoomedWindow(zoom);
  PaintBox->SetZoom(zoom);
  PaintBox->resize(w.paintBoxWidth, w.paintBoxHeight);
  // Each new top is counted from the stored one at zoom 1, so repeated zooming does not add up: a
  // top of 100 with a shift of 50 gives 150, and a shift of 0 gives 100 again.
  for (const auto& [child, top] : unzoomedTops_) child->move(child->x(), top + w.shiftDown);
  setFixedSize(w.clientWidth, w.clientHeight);
  PaintBox->update();
  // A zoom that fits the screen but runs past its edge from where the window stands: moved back onto it.
  if (const QScreen* on = screen()) {
    const QRect room = on->availableGeometry();
    const QSize outer = frameGeometry().size();
    const TWindowPlace at = PlaceOnScreen({pos().x(), pos().y()}, outer.width(), outer.height(),
                                          {room.left(), room.top(), room.right() + 1, room.bottom() + 1});
    // pos() and the outer size both include the window frame, so the place is compared and set in
    // the same terms. Nothing moves when the window already fits.
    if (at.left != pos().x() || at.top != pos().y()) move(at.left, at.top);
  }
}

TScreenRoom TForm1::ScreenRoom() const {
  const QScreen* on = screen();
  if (!on) return {};
  const QRect room = on->availableGeometry();
  // The frame is known once the window is shown; before that the screen's room alone counts.
  const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
  // With 1920 x 1040 available and a frame adding 10 x 35, the client area may take 1910 x 1005.
  return {room.width() - frame.width(), room.height() - frame.height()};
}

void TForm1::CopyPicture(const TRgbImage& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  // The top byte is filled in because Format_RGB32 expects 0xFF there: a pixel 0x102030 is stored
  // as 0xFF102030.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) image.setPixel(x, y, 0xFF000000u | picture.At(x, y));
  QGuiApplication::clipboard()->setImage(image);
}

std::string TForm1::AskSavePath(const std::string& suggestedName) {
  // A cancelled dialog gives an empty string, which the caller has to take as no path.
  return QFileDialog::getSaveFileName(this, kSavePanelItem, QString::fromStdString(suggestedName), "PNG images (*.png)")
      .toStdString();
}

void TForm1::SetSessionLog(TSessionLog* log) {
  // The pointer is kept without ownership, so the log must outlive its use here and in the logic.
  // Until it is set, ShowCommandLog does nothing.
  sessionLog_ = log;
  logic_->SetSessionObserver(log);
}

void TForm1::ShowCommandLog() {
  if (!sessionLog_) return;
  // Created on first use and then kept: closing it only hides it, so the pointer stays valid and
  // the lines are still there when it is shown again. It stays bound to the log it was created
  // with, and the form deletes it as its child.
  if (!commandLog_) commandLog_ = new TCommandLogWindow(sessionLog_->Log(), this);
  commandLog_->show();
  commandLog_->raise();
  commandLog_->activateWindow();
}

void TForm1::ShowKeypad(bool shown) {
  GroupKeypad->setVisible(shown);
  // Only with the keypad does the panel take the focus, for the arrow keys, Enter and Esc.
  PaintBox->setFocusPolicy(shown ? Qt::ClickFocus : Qt::NoFocus);
  if (shown) PaintBox->setFocus();
}

void TForm1::InvalidatePaintBox(const TSurfaceRect& area) {
  // The reverse of paintEvent's division: at zoom 3 a surface area at 10 with width 5 updates 15
  // widget pixels from 30. update() only schedules the paint, so several calls can be merged into
  // one.
  const int z = PaintBox->Zoom();
  PaintBox->update(area.left * z, area.top * z, area.Width() * z, area.Height() * z);
}

bool TForm1::FormCreate() { return logic_->FormCreate(); }

void TForm1::closeEvent(QCloseEvent* event) {
  logic_->FormClose();
  event->accept();
}

QComboBox* TForm1::Combo(TCombo combo) const {
  switch (combo) {
    case TCombo::Port: return CBPort;
    case TCombo::Baud: return CBBaud;
    case TCombo::Cols: return CBCols;
    case TCombo::Rows: return CBRows;
  }
  // Reached only by a value outside the enumeration; callers use the result without a null check.
  return CBPort;
}

void TForm1::SetStatusCaptions(const char* status1, const char* status2, const char* status3) {
  SetAutoSizeText(LBLStatus1, status1, false);
  SetAutoSizeText(LBLStatus2, status2, false);
  SetAutoSizeText(LBLStatus3, status3, false);
}

void TForm1::SetStatusValues(const char* value1, const char* value2, const char* value3) {
  SetAutoSizeText(LBLStatDat1, value1, true);
  SetAutoSizeText(LBLStatDat2, value2, true);
  SetAutoSizeText(LBLStatDat3, value3, true);
}

void TForm1::SetStatusCaptionsEnabled(bool enabled) {
  for (QLabel* l : {LBLStatus1, LBLStatus2, LBLStatus3}) l->setEnabled(enabled);
}

void TForm1::AddItem(TCombo combo, const std::string& text) { Combo(combo)->addItem(QString::fromStdString(text)); }

int TForm1::ItemCount(TCombo combo) const { return Combo(combo)->count(); }

// The tooltip still follows, since currentTextChanged is emitted for a selection made in code too.
void TForm1::SelectItem(TCombo combo, int index) { Combo(combo)->setCurrentIndex(index); }

void TForm1::SetChoicesEnabled(bool enabled) {
  for (QComboBox* c : {CBPort, CBBaud, CBCols, CBRows}) c->setEnabled(enabled);
}

void TForm1::SetStartCaption(const char* caption) { BtnStart->setText(caption); }

void TForm1::SetCursorTimerEnabled(bool enabled) {
  if (enabled) {
    // Starting a running QTimer begins its interval again, so repeated calls would keep putting
    // off the next tick.
    if (!CursorTimer->isActive()) CursorTimer->start();
  } else {
    CursorTimer->stop();
  }
}

void TForm1::ShowInformation(const char* text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  // Blocks the caller until the box is closed, but its own event loop keeps paints and timer ticks
  // coming, so the logic can be entered again meanwhile.
  box.exec();
}
