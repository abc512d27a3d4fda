// The four-axis controller's views: the I/O status view, the refresh of the Control window's
// readouts, the I/O control grid and the control-panel bindings.
#include "ClsMDeviceKTR4Q.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStandardItem>
#include <QToolButton>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <limits>

#include "../function/ClsCheckCombo.h"
#include "../function/ClsMotionImages.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsProgramTree.h"
#include "../function/ClsSpinEdit.h"
#include "../function/ClsIOStatusTree.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "QVNumCast.h"

namespace ktr4q {
// The speed controls answer the device they were last handed to (the property the drive classes
// test before they act on a control).
void OwnSpeedControl(QObject* control, const void* device) {
    // A null control is skipped, so callers may pass on whatever the form gave them. The device
    // address is stored as a plain number, which a QVariant holds without any type registration; a
    // later hand-over to another device simply overwrites it.
    if (control)
        control->setProperty("SpeedOwner", QVariant::fromValue(quintptr(device)));
}

// Reduces one speed setting to a single choice. Clearing the step handlers matters because the
// edit is shared: without it a step would still run the handler that was set before. Combo and
// edit may each be null independently.
void OneItem(QComboBox* combo, TSpinEdit* edit, const void* device, const std::string& text) {
    OwnSpeedControl(combo, device);
    OwnSpeedControl(edit, device);
    if (edit) {
        edit->OnStepUp = {};
        edit->OnStepDown = {};
        edit->setReadOnly(false);
    }
    // Tested only now, so that an edit without a combo has still been claimed and freed of its old
    // handlers.
    if (!combo)
        return;
    // Cleared first, since the same combo can be handed over repeatedly and the items would
    // otherwise pile up.
    combo->clear();
    combo->addItem(QString::fromStdString(text));
    combo->setCurrentIndex(0);
}
} // namespace ktr4q
using namespace ktr4q;

// ---- status view

void TVX_DeviceKTR_4Q::BuildIOStatusView(int columns, int width) {
    // Null both when there is no tree and when the widget is of another class; in either case the
    // rows built earlier stay as they are.
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    // A column count of zero or less is raised to 1. The view fills m_StatusRows with nodes that
    // point into the cells of m_StatusTables, so those lists must not be resized while the tree
    // still shows them.
    TStatusViewBuild view(tree, m_StatusRows, std::max(columns, 1), width);
    for (size_t t = 0; t < m_StatusTables.size(); ++t) {
        const TIOStatus& table = *m_StatusTables[t];
        QStandardItem* root = view.Caption(nullptr, 6, int(t), "I/O List ");
        view.Group(root, 18, int(t), "Status Register0 ", table.Lists[0]);
        const std::pair<int, const char*> axes[4] = {
            {14, "X Axis "}, {15, "Y Axis "}, {16, "Z Axis "}, {16, "U Axis "}};
        // The three register lists of each axis, X to U. The numbers jump from 3 to 6 because
        // lists 4 and 5 belong to the whole card and are hung under the root below. For a = 2 (Z)
        // the lists are 9, 10 and 11.
        const int lists[4][3] = {{1, 2, 3}, {6, 7, 8}, {9, 10, 11}, {12, 13, 14}};
        for (int a = 0; a < 4; ++a) {
            QStandardItem* axis = view.Caption(root, axes[a].first, int(t), axes[a].second);
            view.Group(axis, 19, int(t), "Status Register1 ", table.Lists[lists[a][0]]);
            view.Group(axis, 20, int(t), "Status Register2 ", table.Lists[lists[a][1]]);
            view.Group(axis, 21, int(t), "Status Register3 ", table.Lists[lists[a][2]]);
        }
        // Added after the axes, so the display order differs from the list numbering; the loop in
        // IOUpdate follows the same display order.
        view.Group(root, 22, int(t), "Status Register4 ", table.Lists[4]);
        view.Group(root, 23, int(t), "Status Register5 ", table.Lists[5]);
    }
}

void TVX_DeviceKTR_4Q::IOUpdate() {
    if (!m_IOList || m_StatusTables.empty())
        return;
    // An exception ends the refresh part way: cells already handled have their new state, the
    // others their old one. The repaint after the catch still runs and shows that mixture.
    try {
        TIOStatus& table = *m_StatusTables[0];
        // Names each of the fifteen lists once. Every cell is computed from its own item alone, so
        // the order has no effect on the result.
        for (int k : {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 4, 5}) {
            std::vector<TStat>& cells = table.Lists[k];
            const int n = int(cells.size());
            for (int i = 0; i < n; ++i) {
                double v = 0;
                // A missing item, or one without a sample, reads as clear; NaN as set.
                cells[size_t(i)].On = Sampled(BitItem(k, i), &v) && v != 0.0;
            }
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_4Q::IOUpdate", "Program error : %s", e.what());
    }
    // The tree's nodes refer to the cells changed above, so a repaint is enough and nothing is
    // rebuilt.
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->viewport()->update();
}

// ---- control refresh

void TVX_DeviceKTR_4Q::SetLabel(QLabel* label, const std::string& text) const {
    if (label)
        label->setText(QString::fromStdString(text));
}

void TVX_DeviceKTR_4Q::UpdateControl() {
    if (!m_IOList)
        return;
    const int mask = GetSelectedAxes();
    try {
        // Despite their names, these four labels show the logical positions of X, Y, Z and U. The
        // order has to agree with the axis captions set in SetControlPanel, or a position would
        // stand beside the wrong axis name.
        QLabel* positions[4] = {m_Panel.lbLogicPos, m_Panel.lbLogicSpd, m_Panel.lbRealPos, m_Panel.lbRealSpd};
        for (int a = 0; a < 4; ++a) {
            double v = 0;
            // Text(161) is the placeholder for a value that has no sample, so an unread position
            // is not mistaken for a real 0.
            SetLabel(positions[a], Sampled(LogicPosItem + a, &v) ? GeneralText(v) : Text(161));
        }
        // With no axis ticked the speed label is not touched and keeps its last text.
        if (mask != 0) {
            bool any = false;
            std::string speeds;
            for (int a = 0; a < 4; ++a) {
                // Bit a of the mask belongs to axis a: mask 5 (1 + 4) selects X and Z, whose
                // speeds are then joined in that order with a comma.
                if (!(mask & (1 << a)))
                    continue;
                double v = 0;
                any = Sampled(SpeedItem + a, &v) || any;
                if (!speeds.empty())
                    speeds += ", ";
                speeds += GeneralText(ItemValue(SpeedItem + a));
            }
            // The placeholder replaces the whole line only when none of the ticked axes has a
            // sample; one sampled axis is enough to show the list.
            SetLabel(m_Panel.lbRotSpd, any ? speeds : Text(161));
        }
        // Builds a number from 0 to 15 out of captions 14, 13, 12 and 11 of list 0, which become
        // bits 0 to 3; the index runs backwards because captions are listed from the register's
        // top bit down. If only caption 13 is set, code is 2.
        int code = 0;
        for (int bit = 0; bit < 4; ++bit) {
            double v = 0;
            // A bit without a sample counts as 0. Masking with 1 keeps any other value from
            // spilling into the neighbouring bits of code.
            if (Sampled(BitItem(0, 14 - bit), &v))
                code |= (TruncOr<int64_t>(v, 0) & 1) << bit;
        }
        // Codes 1 to 15 select texts 146 to 160, so code 2 shows Text(147). Code 0 has its own
        // text, since 145 lies outside that run.
        SetLabel(m_Panel.lbRunStatus, code == 0 ? Text(126) : Text(145 + code));
    } catch (...) {
        // the labels written so far keep their text
    }
    // Outside the try block, so the grid is repainted even when a label failed. It fetches its
    // values through CellText and does not depend on the labels written above.
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

// ---- the I/O control grid

void TVX_DeviceKTR_4Q::SetIOControlTree(TMotionTree* tree) {
    // The 14 must equal the number of entries in Rows in CellText: two label rows plus three rows
    // for each of four axes.
    BindIOControlTree(tree, this, 14);
}

QString TVX_DeviceKTR_4Q::CellText(int row, int column) const {
    // The two label rows, then per axis its logical and real position and its speed.
    using P = TControlPanel;
    // Only the first two rows name a panel label. The other twelve need none, because their value
    // column is computed from the I/O items below.
    static constexpr TPanelCell Rows[14] = {{74, &P::lbNode},
                                            {75, &P::lbRunStatus},
                                            {132},
                                            {177},
                                            {136},
                                            {133},
                                            {178},
                                            {137},
                                            {134},
                                            {179},
                                            {138},
                                            {135},
                                            {180},
                                            {139}};
    // Captions, the two label rows and any row outside the grid are left to PanelCellText; only
    // column 1 of rows 2 to 13 goes on.
    if (row < 2 || row > 13 || column != 1)
        return PanelCellText(Rows, row, column);
    // Row 9 gives (9 - 2) / 3 = 2, the Z axis, and remainder 1, the real position, hence item 171
    // + 2 = 173. The last row, 13, gives axis 3 and remainder 2, item 178, which is the last of
    // the card's items.
    const int axis = (row - 2) / 3;
    const int what = (row - 2) % 3; // logical, real, speed
    const int item = (what == 0 ? LogicPosItem : what == 1 ? RealPosItem : SpeedItem) + axis;
    const char* unit = what == 2 ? " PPS" : " PULSE";
    // A value not sampled (paused, not read yet, or its link lost) is none.
    double v = 0;
    // While the map is paused no sample is looked up and the placeholder is shown; the unit is
    // appended in both cases.
    const bool live = !m_MapPaused && Sampled(item, &v);
    return QString::fromStdString((live ? GeneralText(v) : Text(161)) + unit);
}

// The look depends on the column alone: captions on one side, values on the other, the same for
// every row.
TCellPaint TVX_DeviceKTR_4Q::CellPaint(int, int column) const {
    return CaptionValueCellPaint(column);
}

void TVX_DeviceKTR_4Q::TreeResized(int width) {
    FitIOControlTree(width);
}

// ---- panels

void TVX_DeviceKTR_4Q::SetAxisCombo(QComboBox* combo) {
    m_AxisCombo = combo;
    // Hidden and disabled because several axes can be ticked at once on this card, which the check
    // list of SetAxisInpoCombo provides.
    if (combo) {
        combo->setVisible(false);
        combo->setEnabled(false);
    }
}

void TVX_DeviceKTR_4Q::SetAxisInpoCombo(QComboBox* combo) {
    m_AxisInpoCombo = combo;
    if (!combo)
        return;
    combo->setVisible(true);
    // Starts disabled; EnableExtraControls switches it with the other controls.
    combo->setEnabled(false);
    // The order is fixed by the axis mask: items 0 to 3 stand for the bits 1, 2, 4 and 8.
    SetCheckItems(combo, {"X", "Y", "Z", "U"});
    QPalette pal = combo->palette();
    // The button colour is set to that of an input field, so that the combo looks like one.
    pal.setColor(QPalette::Button, pal.color(QPalette::Base));
    combo->setPalette(pal);
    // X is ticked from the start, so a newly bound selector does not begin with an empty mask.
    SetItemChecked(combo, 0, true);
}

void TVX_DeviceKTR_4Q::SetHomeOptionButton(QToolButton* button) {
    m_HomeOptionButton = button;
    if (!button)
        return;
    // Drops a menu that may have been attached for another device. With no menu and the delayed
    // mode, a press acts as a plain click.
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
}

void TVX_DeviceKTR_4Q::SetResetButton(QToolButton* button) {
    m_ResetButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
}

void TVX_DeviceKTR_4Q::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    // The base goes first, so that OneItem has the last word on the items, the step handlers and
    // the owner mark. The other three speed settings keep the same order.
    TMotionBase::SetStartSpeedControls(combo, edit);
    OneItem(combo, edit, this, Text(64));
}

void TVX_DeviceKTR_4Q::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    OneItem(combo, edit, this, Text(64));
}

void TVX_DeviceKTR_4Q::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    OneItem(combo, edit, this, Text(64));
}

void TVX_DeviceKTR_4Q::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    OneItem(combo, edit, this, Text(64));
}

void TVX_DeviceKTR_4Q::SetControlPanel(const TControlPanel& panel) {
    // Must come first: everything below reads the stored m_Panel through p, not the argument.
    TMotionBase::SetControlPanel(panel);
    const TControlPanel& p = m_Panel;
    SetRunModes({36, 37, 38}, 3);
    ShowControls({p.lbRotSpd, p.lbRealPos, p.lbRealSpd, p.LMDLabel3, p.LMDLabel4, p.LMDLabel5}, true);
    // The position captions run X, Y, Z, U in the order in which UpdateControl fills the labels
    // beside them. The texts are read as UTF-8, so the file has to stay in that encoding.
    const std::pair<QLabel*, const char*> captions[] = {
        {p.pnlStatus, "동작상태"},  {p.pnlRotation, "속도"},   {p.pnlLogicPos, "X축위치"},
        {p.pnlLogicSpd, "Y축위치"}, {p.pnlCurrPos, "Z축위치"}, {p.pnlCurrSpd, "U축위치"},
        {p.LMDLabel2, "PULSE"},     {p.LMDLabel3, "PULSE"},    {p.LMDLabel5, "PPS"},
        {p.pnlAccelTime, "가속도"}, {p.pnlDecelTime, "감속도"}};
    for (const auto& [label, text] : captions)
        if (label)
            label->setText(QString::fromUtf8(text));
    if (p.LMDLabel1)
        p.LMDLabel1->setText("PULSE");
    if (p.LMDLabel4)
        p.LMDLabel4->setText("PULSE");
    if (p.pnlHome)
        p.pnlHome->setText(QString::fromStdString(Text(128)));
    if (p.pnlBroadcast)
        p.pnlBroadcast->setEnabled(false);
    ShowControls({p.cbbAxis}, false);
    ShowControls({p.cbbAxisInpo}, true);
    EnableControls({p.btnServoOn}, false);
}

void TVX_DeviceKTR_4Q::EnableExtraControls(bool enabled, const TControlList& controls) {
    // The control form's order.
    enum {
        // The names are indexes into controls, so an entry added, dropped or moved here shifts all
        // later ones. Entries such as the torque controls are not used below but must keep their
        // places.
        btnBroad,
        btnEMGStop,
        btnJogCCW,
        btnJogCW,
        btnHomeGo,
        btnHomeOption,
        cbbStartSpeed,
        edtStartSpeed,
        cbbAccelTime,
        edtAccelTime,
        cbbMaxSpeed,
        edtMaxSpeed,
        cbbDecelTime,
        edtDecelTime,
        rgRunMode,
        edtPos,
        btnSpeedUp1,
        btnSpeedUp2,
        btnResetPos,
        btnReset,
        btnContCW,
        btnContCCW,
        btnContStop,
        btnPosRun,
        btnPosStop,
        cbbAxis,
        LMDLabel3,
        LMDLabel4,
        cbbAxisInpo,
        btnPosMinusRun,
        btnTorqueRun,
        btnTorqueStop,
        btnTorqueMinusRun,
        edtTorque,
        edtTorqueTime,
        btnServoOn,
        Count
    };
    // A list that is too short is ignored as a whole, because the lookups below do not check their
    // index. Single entries may still be null, which the helpers tolerate.
    if (controls.size() < size_t(Count))
        return;
    const auto at = [&](int i) { return controls[size_t(i)]; };
    const auto button = [&](int i) { return qobject_cast<QToolButton*>(at(i)); };
    const auto enable = [](QWidget* w, bool on) {
        if (w)
            w->setEnabled(on);
    };
    enable(at(btnServoOn), false);
    enable(at(btnBroad), false);
    // The card has no broadcast: its button is never shown pressed, whichever unit pressed it before.
    if (QToolButton* broad = button(btnBroad))
        broad->setChecked(false);
    // Pictures come in pairs, even for enabled and odd for disabled. This button is disabled
    // whatever the argument says, so its odd picture is fixed.
    SetButtonImage(button(btnBroad), TImageList::Small32, 1);
    for (int i : {btnEMGStop,    btnJogCCW,    btnJogCW,     btnHomeGo,      btnHomeOption, cbbStartSpeed,
                  edtStartSpeed, cbbAccelTime, edtAccelTime, cbbMaxSpeed,    edtMaxSpeed,   cbbDecelTime,
                  edtDecelTime,  rgRunMode,    edtPos,       btnResetPos,    btnReset,      btnContCW,
                  btnContCCW,    btnContStop,  btnPosRun,    btnPosMinusRun, btnPosStop,    cbbAxisInpo})
        enable(at(i), enabled);
    // Taken from the stored panel, as the list has no place for it.
    enable(m_Panel.cbbPosMode, enabled);
    // These stay off even when the rest is enabled: the speed edits have no step handlers here,
    // and the single-axis combo is hidden.
    for (int i : {btnSpeedUp1, btnSpeedUp2, cbbAxis})
        enable(at(i), false);
    // Added to the even base of each pair: btnPosRun shows picture 6 when enabled and 7 when
    // disabled.
    const int off = enabled ? 0 : 1;
    const std::tuple<int, TImageList, int> images[] = {
        {btnEMGStop, TImageList::Small32, 2},   {btnContCCW, TImageList::Large46, 0},
        {btnContCW, TImageList::Large46, 2},    {btnContStop, TImageList::Large46, 4},
        {btnPosRun, TImageList::Large46, 6},    {btnPosMinusRun, TImageList::Large46, 8},
        {btnPosStop, TImageList::Large46, 4},   {btnJogCCW, TImageList::Large46, 0},
        {btnJogCW, TImageList::Large46, 2},     {btnHomeGo, TImageList::Small32, 4},
        {btnHomeOption, TImageList::Small32, 6}}; // the module's option picture
    for (const auto& [i, list, base] : images)
        SetButtonImage(button(i), list, base + off);
    const auto range = [](QWidget* w, const char* hint, int64_t min, int64_t max) {
        auto* edit = dynamic_cast<TSpinEdit*>(w);
        if (!edit)
            return;
        edit->setToolTip(hint);
        edit->SetRange(min, max);
    };
    // The hints spell out the limits by hand, so a change to SpeedMin, SpeedMax or PosLimit has to
    // be made in these texts too.
    range(at(edtAccelTime), "1~8000", SpeedMin, SpeedMax);
    range(at(edtDecelTime), "1~8000", SpeedMin, SpeedMax);
    range(at(edtStartSpeed), "1~8000", SpeedMin, SpeedMax);
    range(at(edtMaxSpeed), "1~8000", SpeedMin, SpeedMax);
    range(at(edtPos), "-268435455~268435455", -PosLimit, PosLimit);
    if (QWidget* w = at(btnHomeGo))
        w->setToolTip(QString::fromStdString(Text(128)));
    if (QWidget* w = at(btnHomeOption))
        w->setToolTip(QString::fromStdString(Text(183)));
    // Done last, so that the values are loaded into edits that already carry this card's ranges.
    // In any other link state the edits keep what they show.
    if (LinkState() == 1)
        LoadSpeedEdits();
}

void TVX_DeviceKTR_4Q::EnableStepControls(bool enabled, const TControlList& controls) {
    // The program form's order: edtStep, btnRun, btnStep, btnPause, btnStop, btnClear, btnOpen, btnSave,
    // cbbPgmAxis, btnSeqRun, vst, btnDel, btnDefault, btnUpload, btnDownload, btnCalculator,
    // btnRegister, pnlInputCmd.
    enum {
        edtStep,
        btnRun,
        btnStep,
        btnPause,
        btnStop,
        btnClear,
        btnOpen,
        btnSave,
        cbbPgmAxis,
        btnSeqRun,
        vst,
        btnDel,
        btnDefault,
        btnUpload,
        btnDownload,
        btnCalculator,
        btnRegister,
        pnlInputCmd,
        Count
    };
    // All or nothing, as in EnableExtraControls: the list must reach at least to pnlInputCmd
    // before any index is used.
    if (controls.size() < size_t(Count))
        return;
    const auto at = [&](int i) { return controls[size_t(i)]; };
    // Disabled regardless of the argument, because the card has no program steps to run, edit or
    // transfer.
    for (int i : {edtStep, btnRun, btnStep, btnPause, btnStop, cbbPgmAxis, btnSeqRun, vst, btnUpload,
                  btnDownload, btnDel, btnClear, btnOpen, btnSave, btnDefault})
        if (QWidget* w = at(i))
            w->setEnabled(false);
    // Hidden rather than disabled. Of the whole list only btnRegister is left as it was.
    for (int i : {btnCalculator, pnlInputCmd})
        if (QWidget* w = at(i))
            w->setVisible(false);
    const auto image = [&](int i, int index) {
        SetButtonImage(qobject_cast<QToolButton*>(at(i)), TImageList::Program24, index);
    };
    // Del, Clear, Open and Save get their odd, disabled pictures for good.
    image(btnDel, 1);
    image(btnClear, 3);
    image(btnOpen, 5);
    image(btnSave, 7);
    // Here the argument counts, but for the pictures only: btnStep shows 10 when enabled is true
    // and 11 when it is false, while the button itself stays disabled.
    const int off = enabled ? 0 : 1;
    image(btnRun, 8 + off);
    image(btnStep, 10 + off);
    image(btnPause, 12 + off);
    image(btnStop, 14 + off);
}

void TVX_DeviceKTR_4Q::SetProgramTree(QWidget* tree) {
    // Detaches the previous list before the new one is taken. The guard turns null when that
    // widget is destroyed, so a dead tree is never touched. The handler is cleared only if it is
    // still this device's own, so one set since by another device survives, and rebinding the same
    // tree skips the step.
    if (auto* old = dynamic_cast<TProgramTree*>(m_StepListGuard.data());
        old && old != tree && old->Handler() == &m_StepRows)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    m_StepListGuard = tree;
    // Installed after the base call, so that these rows replace any handler set there. The tree
    // receives the address of a member of this device, which is why an old tree is let go above.
    if (auto* list = dynamic_cast<TProgramTree*>(tree))
        list->SetHandler(&m_StepRows);
}

QString TVX_DeviceKTR_4Q::TStepRows::GetText(int row, int column) const {
    // The row index is shown as it is, so the list counts from 0.
    return column == 0 ? QString::number(row) : QString();
}

void TVX_DeviceKTR_4Q::TStepRows::BeforeCellPaint(QPainter& painter, int row, int, const QRect& cell) const {
    // Even rows are tinted and odd rows white. The fill comes before the cell's text is drawn and
    // would cover it if done afterwards.
    painter.fillRect(cell, row % 2 == 0 ? QColor(244, 243, 234) : QColor(255, 255, 255));
}

void TVX_DeviceKTR_4Q::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    // The panel's members may be null, so each is tested on its own. The two hidden here are the
    // same ones EnableStepControls hides, so they are out of sight from the moment the panel is
    // bound.
    if (panel.cbbModel)
        panel.cbbModel->setEnabled(false);
    if (panel.btnCalculator)
        panel.btnCalculator->setVisible(false);
    if (panel.pnlInputCmd)
        panel.pnlInputCmd->setVisible(false);
}
