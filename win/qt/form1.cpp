#include "win/qt/form1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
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
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cstdlib>

namespace {

constexpr int kClientWidth = 504;
constexpr int kClientHeight = 371;
constexpr int kItemHeight = 16;
constexpr int kValueRightEdge = 105;  // the value labels grow to the left from here
constexpr QRgb kFaceColour = 0xFFEFEFEF;

// The drop-down items are 16 pixels high.
class TItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kItemHeight);
    return size;
  }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top, int width) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setGeometry(left, top, width, 16);
  return label;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, int left, int top) {
  auto* combo = new TElidingComboBox(parent);
  combo->setObjectName(name);
  combo->setGeometry(left, top, 73, 24);
  combo->setEditable(false);
  combo->setItemDelegate(new TItemDelegate(combo));
  // Item texts such as a pseudo-terminal's path or a listener's address are wider than the box.
  combo->view()->setMinimumWidth(160);
  QObject::connect(combo, &QComboBox::currentTextChanged, combo, &QWidget::setToolTip);
  return combo;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption, int left, int top, int width, int height) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  group->setGeometry(left, top, width, height);
  return group;
}

// An auto-sized label: as wide as its text, which for the value labels ends at x = 105.
void SetAutoSizeText(QLabel* label, const QString& text, bool growLeft) {
  label->setText(text);
  const int width = label->fontMetrics().horizontalAdvance(text);
  const QRect g = label->geometry();
  if (growLeft) {
    const int w = text.isEmpty() ? 3 : width;
    label->setGeometry(kValueRightEdge - w, g.top(), w, g.height());
  } else {
    label->setGeometry(g.left(), g.top(), width, g.height());
  }
}

// The keyboard's keys that are keypad keys while the panel has the focus; 0 for any other.
uint8_t KeyboardKeypadKey(int qtKey) {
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
  if (QStyle* style = QStyleFactory::create("Windows")) app.setStyle(style);
  // A desktop theme would otherwise choose the face colour, and the paint box must match it.
  app.setPalette(QPalette(QColor::fromRgb(kFaceColour)));
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  QFont font("MS Sans Serif");
  font.setPixelSize(13);
  app.setFont(font);  // the message boxes too
}

// ---- drop-down list ----

QString TElidingComboBox::ShownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // The label is drawn one pixel inside the field on each side.
  return fontMetrics().elidedText(currentText(), Qt::ElideLeft, field.width() - 2);
}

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
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBoxWidget::keyPressEvent(QKeyEvent* event) {
  if (!onKey || !onKey(event)) QWidget::keyPressEvent(event);
}

void TPaintBoxWidget::paintEvent(QPaintEvent* event) {
  const QRect r = event->rect();
  if (onPaint) onPaint({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  QPainter painter(this);
  painter.drawImage(r, image_, r);
}

// ---- the window ----

TForm1::TForm1(TSerialLinks candidates, QWidget* parent)
    : QWidget(parent), surface_(kFaceColour), image_(SurfaceImage(surface_.Box())) {
  setObjectName("Form1");
  setWindowTitle("Glimr - Beta2");
  QFont font("MS Sans Serif");
  font.setPixelSize(13);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);
  move(43, 51);

  PaintBox = new TPaintBoxWidget(this, &surface_.Box());
  PaintBox->setObjectName("PaintBox");
  PaintBox->setGeometry(0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight);

  BtnStart = new QPushButton("Start", this);
  BtnStart->setObjectName("BtnStart");
  BtnStart->setGeometry(8, 332, 75, 25);

  CursorTimer = new QTimer(this);
  CursorTimer->setObjectName("CursorTimer");
  CursorTimer->setInterval(kCursorIntervalMs);

  GroupConfig = MakeGroup(this, "GroupConfig", "Configuration", 16, 128, 185, 185);
  LBLPort = MakeLabel(GroupConfig, "LBLPort", "Port:", 16, 30, 27);
  CBPort = MakeCombo(GroupConfig, "CBPort", 96, 24);
  LBLBaud = MakeLabel(GroupConfig, "LBLBaud", "Port Speed:", 16, 68, 71);
  CBBaud = MakeCombo(GroupConfig, "CBBaud", 96, 65);
  LBLCols = MakeLabel(GroupConfig, "LBLCols", "Columns:", 16, 108, 55);
  CBCols = MakeCombo(GroupConfig, "CBCols", 96, 105);
  LBLRows = MakeLabel(GroupConfig, "LBLRows", "Rows:", 16, 148, 37);
  CBRows = MakeCombo(GroupConfig, "CBRows", 96, 145);

  GroupStatus = MakeGroup(this, "GroupStatus", "Status", 368, 132, 121, 101);
  LBLStatus1 = MakeLabel(GroupStatus, "LBLStatus1", "", 16, 24, 33);
  LBLStatus2 = MakeLabel(GroupStatus, "LBLStatus2", "", 16, 48, 33);
  LBLStatus3 = MakeLabel(GroupStatus, "LBLStatus3", "", 16, 72, 33);
  for (QLabel* l : {LBLStatus1, LBLStatus2, LBLStatus3}) l->setEnabled(false);
  LBLStatDat1 = MakeLabel(GroupStatus, "LBLStatDat1", "", 102, 24, 3);
  LBLStatDat2 = MakeLabel(GroupStatus, "LBLStatDat2", "", 102, 48, 3);
  LBLStatDat3 = MakeLabel(GroupStatus, "LBLStatDat3", "", 102, 72, 3);
  for (QLabel* l : {LBLStatDat1, LBLStatDat2, LBLStatDat3}) l->setAlignment(Qt::AlignRight | Qt::AlignTop);

  GroupKeypad = MakeGroup(this, "GroupKeypad", kKeypadGroupCaption, kKeypadGroupRect.left, kKeypadGroupRect.top,
                          kKeypadGroupRect.width, kKeypadGroupRect.height);
  for (uint8_t row = 1; row <= kKeypadRows; ++row) {
    for (uint8_t col = 1; col <= kKeypadColumns; ++col) {
      const uint8_t key = KeypadMatrixKey(row, col);
      const TKeypadRect r = KeypadKeyRect(row, col);
      auto* button = new QPushButton(KeypadKeyCaption(row, col), GroupKeypad);
      button->setObjectName(QString("BtnKey") + QChar(key));
      button->setGeometry(r.left, r.top, r.width, r.height);
      button->setFocusPolicy(Qt::NoFocus);  // the keyboard's keys stay with the panel
      button->setToolTip(QString("sends %1").arg(QChar(key)));
      connect(button, &QPushButton::pressed, this, [this, key] { logic_->KeypadKeyPress(key); });
      BtnKeys[key - 'A'] = button;
    }
  }
  GroupKeypad->hide();

  PaintBox->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PaintBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = MakePanelMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(PaintBox->mapToGlobal(at));
  });
  PaintBox->onKey = [this](QKeyEvent* event) {
    const uint8_t key = KeyboardKeypadKey(event->key());
    if (key == 0 || !logic_->KeypadShown()) return false;
    // A held key sends once: the keypad has no auto-repeat of its own.
    if (!event->isAutoRepeat()) logic_->KeypadKeyPress(key);
    return true;
  };

  setTabOrder(BtnStart, CBPort);
  setTabOrder(CBPort, CBBaud);
  setTabOrder(CBBaud, CBCols);
  setTabOrder(CBCols, CBRows);

  logic_ = std::make_unique<TWindowLogic>(*this, std::move(candidates));
  PaintBox->onPaint = [this](const TSurfaceRect& area) { logic_->PaintBoxPaintEvent(area); };
  connect(BtnStart, &QPushButton::clicked, this, [this] { logic_->BtnStartClick(); });
  connect(CursorTimer, &QTimer::timeout, this, [this] { logic_->CursorTimerTimer(); });
  connect(CBPort, &QComboBox::activated, this, [this](int index) { logic_->CBPortChange(index); });
  connect(CBBaud, &QComboBox::activated, this, [this](int index) { logic_->CBBaudChange(index); });
  connect(CBCols, &QComboBox::activated, this, [this](int index) { logic_->CBColsChange(index); });
  connect(CBRows, &QComboBox::activated, this, [this](int index) { logic_->CBRowsChange(index); });

  CursorTimer->start();
}

TForm1::~TForm1() {
  logic_->FormClose();
  PaintBox->onPaint = nullptr;
}

QMenu* TForm1::MakePanelMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* extended = menu->addAction(kExtendedCommandsItem);
  extended->setObjectName("ExtendedCommandsItem");
  extended->setCheckable(true);
  extended->setChecked(logic_->ExtendedCommands());
  extended->setEnabled(logic_->ExtendedCommandsEnabled());
  connect(extended, &QAction::triggered, this, [this] { logic_->ExtendedCommandsClick(); });
  QAction* keypad = menu->addAction(kKeypadItem);
  keypad->setObjectName("KeypadItem");
  keypad->setCheckable(true);
  keypad->setChecked(logic_->KeypadShown());
  connect(keypad, &QAction::triggered, this, [this] { logic_->KeypadClick(); });
  return menu;
}

void TForm1::ShowKeypad(bool shown) {
  GroupKeypad->setVisible(shown);
  // Only with the keypad does the panel take the focus, for the arrow keys, Enter and Esc.
  PaintBox->setFocusPolicy(shown ? Qt::ClickFocus : Qt::NoFocus);
  if (shown) PaintBox->setFocus();
}

void TForm1::InvalidatePaintBox(const TSurfaceRect& area) {
  PaintBox->update(area.left, area.top, area.Width(), area.Height());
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

void TForm1::SelectItem(TCombo combo, int index) { Combo(combo)->setCurrentIndex(index); }

void TForm1::SetChoicesEnabled(bool enabled) {
  for (QComboBox* c : {CBPort, CBBaud, CBCols, CBRows}) c->setEnabled(enabled);
}

void TForm1::SetStartCaption(const char* caption) { BtnStart->setText(caption); }

void TForm1::SetCursorTimerEnabled(bool enabled) {
  if (enabled) {
    if (!CursorTimer->isActive()) CursorTimer->start();
  } else {
    CursorTimer->stop();
  }
}

void TForm1::ShowInformation(const char* text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.exec();
}
