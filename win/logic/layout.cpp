/*
 * Holds the window's control table, the lookup into it and the keyboard focus list. The lookup
 * uses a control's enum value as the row index, so the rows must stay in TControl order: CBBaud
 * has value 6 and has to be row 6.
 */
#include "win/logic/layout.h"

#include "win/logic/texts.h"

namespace {
using C = TControl;
using K = TControlKind;
}  // namespace

// A new control needs its enum value, its row at the same position and a higher kControlCount; a
// count without a row would leave a zeroed entry with a null name. The value labels start 3 wide
// at 102, which puts their right edge at 105, the valueRightEdge of kWindowLayout.
const TControlLayout kControls[kControlCount] = {
    {C::PaintBox, "PaintBox", K::PaintBox, kNoParent, 0, 0, kPanelSurfaceWidth, kPanelSurfaceHeight, "", -1, true, false},
    {C::BtnStart, "BtnStart", K::Button, kNoParent, 8, 332, 75, 25, kStartCaption, 0, true, false},
    {C::GroupConfig, "GroupConfig", K::GroupBox, kNoParent, 16, 128, 185, 185, "Configuration", 1, true, false},
    {C::LBLPort, "LBLPort", K::Label, C::GroupConfig, 16, 30, 27, 16, "Port:", -1, true, false},
    {C::CBPort, "CBPort", K::ComboBox, C::GroupConfig, 96, 24, 73, 24, "", 0, true, false},
    {C::LBLBaud, "LBLBaud", K::Label, C::GroupConfig, 16, 68, 71, 16, "Port Speed:", -1, true, false},
    {C::CBBaud, "CBBaud", K::ComboBox, C::GroupConfig, 96, 65, 73, 24, "", 1, true, false},
    {C::LBLCols, "LBLCols", K::Label, C::GroupConfig, 16, 108, 55, 16, "Columns:", -1, true, false},
    {C::CBCols, "CBCols", K::ComboBox, C::GroupConfig, 96, 105, 73, 24, "", 2, true, false},
    {C::LBLRows, "LBLRows", K::Label, C::GroupConfig, 16, 148, 37, 16, "Rows:", -1, true, false},
    {C::CBRows, "CBRows", K::ComboBox, C::GroupConfig, 96, 145, 73, 24, "", 3, true, false},
    {C::GroupStatus, "GroupStatus", K::GroupBox, kNoParent, 368, 132, 121, 101, "Status", 2, true, false},
    {C::LBLStatus1, "LBLStatus1", K::Label, C::GroupStatus, 16, 24, 33, 16, "", -1, false, false},
    {C::LBLStatus2, "LBLStatus2", K::Label, C::GroupStatus, 16, 48, 33, 16, "", -1, false, false},
    {C::LBLStatus3, "LBLStatus3", K::Label, C::GroupStatus, 16, 72, 33, 16, "", -1, false, false},
    {C::LBLStatDat1, "LBLStatDat1", K::Label, C::GroupStatus, 102, 24, 3, 16, "", -1, true, true},
    {C::LBLStatDat2, "LBLStatDat2", K::Label, C::GroupStatus, 102, 48, 3, 16, "", -1, true, true},
    {C::LBLStatDat3, "LBLStatDat3", K::Label, C::GroupStatus, 102, 72, 3, 16, "", -1, true, true},
};

// The id must name a real control; kNoParent is -1, so test a parent for it before looking it up.
const TControlLayout& ControlLayout(TControl id) { return kControls[static_cast<int>(id)]; }

const TControl kFocusOrder[kFocusCount] = {C::BtnStart, C::CBPort, C::CBBaud, C::CBCols, C::CBRows};
