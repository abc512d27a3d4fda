/*
 * Builds the step-program window: file and run buttons, the step list, a value grid beside it and
 * a popup menu. Program work is not done here: clicks, menu items and keys are passed to the
 * attached device, which also receives pointers to the controls so that it can work on them
 * directly. setMotionBase therefore releases the list and grid from the old device before handing
 * them to the new one. SetEnabled applies a general state and then lets the device adjust it,
 * while Update polls the device and reapplies that state when the link or in-step condition
 * changes.
 */
#include "FormProgram.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "../device/ClsMotionBase.h"
#include "ClsMotionImages.h"
#include "ClsProgramTree.h"
#include "ClsSaveDialog.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormCalculator.h"
#include "FormMsg.h"

namespace {
// The style leaves room for a picture beside the text; SetEnabled supplies pictures for some of
// these buttons, and the others show their text alone.
QToolButton* ProgramButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}
} // namespace

TfrmProgram::TfrmProgram(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmProgram");
    setWindowTitle("Program");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(2);
    // The file and transfer row.
    auto* files = new QHBoxLayout;
    btnOpen = ProgramButton(this, "btnOpen", "Open");
    btnSave = ProgramButton(this, "btnSave", "Save");
    btnUpload = ProgramButton(this, "btnUpload", "Upload");
    btnDownload = ProgramButton(this, "btnDownload", "Download");
    btnClear = ProgramButton(this, "btnClear", "Clear");
    btnDel = ProgramButton(this, "btnDel", "Delete");
    lbModel = new QLabel("Model", this);
    cbbModel = new QComboBox(this);
    cbbModel->setObjectName("cbbModel");
    btnCalculator = ProgramButton(this, "btnCalculator", "Calculator");
    for (QWidget* w : std::initializer_list<QWidget*>{btnOpen, btnSave, btnUpload, btnDownload, btnClear,
                                                      btnDel, lbModel, cbbModel, btnCalculator})
        files->addWidget(w);
    files->addStretch(1);
    lbOperStatus = new QLabel("Offline", this);
    lbOperStatus->setObjectName("lbOperStatus");
    // A label does not fill its own background by default, so without this the dark window colour
    // below would not show.
    lbOperStatus->setAutoFillBackground(true);
    QPalette dark = lbOperStatus->palette();
    dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    lbOperStatus->setPalette(dark);
    lbOperStatus->setMinimumWidth(90);
    lbOperStatus->setAlignment(Qt::AlignCenter);
    files->addWidget(lbOperStatus);
    box->addLayout(files);
    // The run row.
    auto* runs = new QHBoxLayout;
    pnlStartStep = new QLabel("Start Step", this);
    pnlStartStep->setObjectName("pnlStartStep");
    edtStep = new QSpinBox(this);
    edtStep->setObjectName("edtStep");
    edtStep->setRange(0, 255);
    edtStep->setMinimumWidth(64);
    pnlPgmAxis = new QLabel("Axis", this);
    pnlPgmAxis->setObjectName("pnlPgmAxis");
    cbbPgmAxis = new QComboBox(this);
    cbbPgmAxis->setObjectName("cbbPgmAxis");
    btnRun = ProgramButton(this, "btnRun", "Run");
    btnStep = ProgramButton(this, "btnStep", "Index");
    btnSeqRun = ProgramButton(this, "btnSeqRun", "Sequence");
    btnPause = ProgramButton(this, "btnPause", "Pause");
    btnStop = ProgramButton(this, "btnStop", "Stop");
    btnDefault = ProgramButton(this, "btnDefault", "Default");
    btnDefault->setCheckable(true);
    btnDefault->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{pnlStartStep, edtStep, pnlPgmAxis, cbbPgmAxis, btnRun,
                                                      btnStep, btnSeqRun, btnPause, btnStop, btnDefault})
        runs->addWidget(w);
    runs->addStretch(1);
    box->addLayout(runs);
    // The list beside the step editor.
    auto* split = new QSplitter(this);
    vst = new TProgramTree(split);
    vst->setObjectName("vst");
    // Key presses arrive at the list itself but mouse presses at its viewport, so eventFilter has
    // to be installed on both.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    auto* editor = new QWidget(split);
    auto* side = new QVBoxLayout(editor);
    side->setContentsMargins(0, 0, 0, 0);
    pnlCommand = new QLabel("Program Command", editor);
    cbbCmd = new QComboBox(editor);
    cbbCmd->setObjectName("cbbCmd");
    cbbCmd->addItems({"Command", "ABS", "INC", "IRD", "HOM", "OPC", "OPT", "ICJ", "JMP", "REP", "RPE", "END",
                      "POC", "TIM"});
    cbbCmd->setVisible(false);
    pnlProp = new QWidget(editor);
    pnlProp->setObjectName("pnlProp");
    auto* prop = new QVBoxLayout(pnlProp);
    prop->setContentsMargins(0, 0, 0, 0);
    Grid = new TClsValueList(pnlProp);
    Grid->setObjectName("ProgramGrid");
    prop->addWidget(Grid);
    lbRangeDisp = new QLabel(editor);
    lbRangeDisp->setObjectName("lbRangeDisp");
    pnlInputCmd = new QWidget(editor);
    pnlInputCmd->setObjectName("pnlInputCmd");
    auto* input = new QHBoxLayout(pnlInputCmd);
    input->setContentsMargins(0, 0, 0, 0);
    btnRegister = ProgramButton(pnlInputCmd, "btnRegister", "Enter");
    input->addWidget(btnRegister);
    side->addWidget(pnlCommand);
    side->addWidget(cbbCmd);
    side->addWidget(pnlProp, 1);
    side->addWidget(lbRangeDisp);
    side->addWidget(pnlInputCmd);
    split->addWidget(vst);
    split->addWidget(editor);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    editor->setMinimumWidth(300);
    split->setSizes({600, 320});
    box->addWidget(split, 1);
    TimerClear = new QTimer(this);
    TimerClear->setInterval(200);
    // Ticks are skipped while a transfer runs; the first one after it repaints the list once and
    // stops the timer. Without a device the repaint happens at the first tick.
    connect(TimerClear, &QTimer::timeout, this, [this] {
        if (FDevice && FDevice->m_Transferring)
            return;
        vst->Repaint();
        TimerClear->stop();
    });
    // The list's popup.
    Popup = new QMenu(this);
    const std::pair<const char*, QKeySequence> items[6] = {
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Delete", QKeySequence(Qt::Key_Delete)},
        {"Step Insert", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"Step Delete", QKeySequence(Qt::CTRL | Qt::Key_D)}};
    // The tag is both the case number in OnPopupItem and the position setLocals uses for the
    // translated text, so reordering the table means changing both of those too.
    for (int tag = 0; tag < 6; ++tag) {
        QAction* a = Popup->addAction(items[tag].first);
        a->setShortcut(items[tag].second);
        // This context ties the keys to the widgets that own the action, which is why it is also
        // added to the list below. Ctrl+C typed in another control of the window is then not taken
        // as a copy of steps.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setData(tag);
        vst->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { OnPopupItem(tag); });
    }
    // The buttons forward to the device.
    const auto forward = [this](QToolButton* b, void (TMotionBase::*op)()) {
        // FDevice is looked up at the click, not captured here, so the connections stay valid when
        // the device is exchanged and do nothing while none is attached.
        connect(b, &QToolButton::clicked, this, [this, op] {
            if (FDevice)
                (FDevice->*op)();
        });
    };
    forward(btnRun, &TMotionBase::StartProgMode);
    forward(btnStep, &TMotionBase::StartIdxMode);
    forward(btnPause, &TMotionBase::PauseProg);
    forward(btnStop, &TMotionBase::StopProg);
    forward(btnSeqRun, &TMotionBase::SeqProgMode);
    forward(btnDel, &TMotionBase::DeleteSteps);
    forward(btnDownload, &TMotionBase::DownloadProgram);
    forward(btnUpload, &TMotionBase::UploadProgram);
    forward(btnRegister, &TMotionBase::RegisterStep);
    connect(btnClear, &QToolButton::clicked, this, [this] { OnClearClick(); });
    forward(btnOpen, &TMotionBase::OpenProgram);
    connect(btnSave, &QToolButton::clicked, this, [this] { OnSaveClick(); });
    connect(btnCalculator, &QToolButton::clicked, this, [this] { OnCalculatorClick(); });
    // valueChanged also fires when code sets a different value, so a device that moves this box
    // gets SetIndexNumber called back.
    connect(edtStep, &QSpinBox::valueChanged, this, [this](int v) {
        if (FDevice)
            FDevice->SetIndexNumber(v);
    });
    // Unlike valueChanged above, activated is emitted only for a choice by the user; filling or
    // selecting entries from code does not run ModelChange.
    connect(cbbModel, &QComboBox::activated, this, [this] {
        if (FDevice)
            FDevice->ModelChange();
    });
    SetEnabled(false);
}

TfrmProgram::~TfrmProgram() {
    // Hidden first: the grid repaints itself as it goes, and the dock around the window is going.
    hide();
    Grid->hide();
    // Detaching uses both the grid and the list, so it has to come before the grid is deleted.
    if (FDevice)
        ClearDevice();
    delete Grid;
    Grid = nullptr;
}

// Collects bare pointers to the controls for the device. The controls remain children of this
// window and die with it, so a copy of the panel is usable only as long as the window exists.
TProgramPanel TfrmProgram::Panel() const {
    TProgramPanel p;
    p.pnlStartStep = pnlStartStep;
    p.btnRun = btnRun;
    p.btnPause = btnPause;
    p.btnStop = btnStop;
    p.btnStep = btnStep;
    p.btnSeqRun = btnSeqRun;
    p.btnDel = btnDel;
    p.btnClear = btnClear;
    p.btnOpen = btnOpen;
    p.btnSave = btnSave;
    p.pnlPgmAxis = pnlPgmAxis;
    p.btnDefault = btnDefault;
    p.btnUpload = btnUpload;
    p.btnDownload = btnDownload;
    p.cbbModel = cbbModel;
    p.btnCalculator = btnCalculator;
    p.lbOperStatus = lbOperStatus;
    p.btnRegister = btnRegister;
    p.lbRangeDisp = lbRangeDisp;
    p.pnlInputCmd = pnlInputCmd;
    p.edtStep = edtStep;
    return p;
}

// The controls a device may switch in EnableStepControls. The set is wider than the one SetEnabled
// switches itself: it adds the list, the calculator button, the Enter button and the panel around
// it.
std::vector<QWidget*> TfrmProgram::StepControls() const {
    return {edtStep,    btnRun,    btnStep,     btnPause,      btnStop,     btnClear,
            btnOpen,    btnSave,   cbbPgmAxis,  btnSeqRun,     vst,         btnDel,
            btnDefault, btnUpload, btnDownload, btnCalculator, btnRegister, pnlInputCmd};
}

void TfrmProgram::setMotionBase(TMotionBase* device) {
    // Attaching the same device again changes nothing, so the list and the grid keep their
    // contents.
    if (device == FDevice)
        return;
    if (FDevice) {
        // The callbacks go first so that clearing the grid cannot call into the device being
        // detached.
        Grid->OnChangeProp = {};
        Grid->OnEnterIndex = {};
        Grid->Clear();
        // The device's grid pointer is withdrawn only if it still names this grid; one set to
        // another grid meanwhile is left alone.
        if (FDevice->m_ProgramGrid == Grid)
            FDevice->m_ProgramGrid = nullptr;
        FDevice->SetProgramTree(nullptr);
    }
    // The handler is removed before the rows, so emptying the list does not reach the old device's
    // handler.
    vst->SetHandler(nullptr);
    vst->SetRowCount(0);
    FDevice = device;
    if (!device) {
        SetEnabled(false);
        return;
    }
    // The device holds the panel, both combos, the list and the grid before ModelChange is called,
    // so keep that call after the hand-over.
    device->SetProgramPanel(Panel());
    device->SetProgramAxisCombo(cbbPgmAxis);
    device->SetModelCombo(cbbModel);
    device->SetProgramTree(vst);
    device->m_ProgramGrid = Grid;
    device->ModelChange();
    device->WatchLink();
    // Both values are stored before ShowLink, which therefore sees no difference and at most
    // writes the status label. The controls are switched by activate or by a later change.
    FLinkMark = device->LinkMark();
    FInStepShown = device->ProgramInStep();
    ShowLink();
}

void TfrmProgram::ClearDevice() {
    setMotionBase(nullptr);
}

void TfrmProgram::activate(bool active) {
    // Remembered because ShowLink reapplies this state when the link changes, and Update refreshes
    // the program only while it is set.
    Active = active;
    SetEnabled(active);
}

void TfrmProgram::show(bool visible) {
    Shown = visible;
    if (visible && FDevice)
        FDevice->SetProgramView(vst);
}

void TfrmProgram::Update() {
    if (Active && FDevice)
        FDevice->ProgramUpdate();
    // Runs for an inactive window too, so the status label and the remembered marks keep up with
    // the device.
    ShowLink();
}

void TfrmProgram::ShowLink() {
    if (!FDevice)
        return;
    const int mark = FDevice->LinkMark();
    const bool inStep = FDevice->ProgramInStep();
    // Only a change reapplies the state; otherwise each Update would reset the buttons and their
    // pictures.
    if (mark != FLinkMark || inStep != FInStepShown) {
        FLinkMark = mark;
        FInStepShown = inStep;
        SetEnabled(Active); // the device enables what its state allows
    }
    const bool stale = FDevice->m_ProgramStale;
    // With the link in order and the program current, the label keeps the text and colour it was
    // last given.
    if (mark == 0 && !stale)
        return;
    // A nonzero mark is itself the number of the text to show and takes precedence: mark 7 would
    // show entry 7, whereas mark 0 with a stale program shows entry ltNotInStep.
    lbOperStatus->setText(Entry(FTexts, mark ? mark : ltNotInStep));
    QPalette p = lbOperStatus->palette();
    p.setColor(QPalette::WindowText, QColor(192, 192, 192));
    lbOperStatus->setPalette(p);
}

// The order matters: the general state is set first and the device is asked last, so what the
// device decides for its own state wins. Without a device the general state stands and a trace
// line is written.
void TfrmProgram::SetEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{edtStep, btnRun, btnStep, btnPause, btnStop, btnClear,
                                                      btnOpen, btnSave, cbbPgmAxis, btnSeqRun, btnUpload,
                                                      btnDownload, btnDel, btnDefault})
        w->setEnabled(enabled);
    // The list stays enabled whatever the argument, so the steps can still be looked at while the
    // buttons are off; only the device call below could change that.
    vst->setEnabled(true);
    // Both buttons are hidden on each call. They are among the StepControls passed below, so the
    // device can show them again.
    btnRegister->setVisible(false);
    btnDefault->setVisible(false);
    // Pictures are stored in pairs, the enabled one first and the disabled one right after it. Run
    // starts at 8, so it shows picture 8 when enabled and 9 when disabled.
    const std::pair<QToolButton*, int> pictures[8] = {{btnDel, 0},    {btnClear, 2}, {btnOpen, 4},
                                                      {btnSave, 6},   {btnRun, 8},   {btnStep, 10},
                                                      {btnPause, 12}, {btnStop, 14}};
    for (const auto& [b, first] : pictures)
        SetButtonImage(b, TImageList::Program24, first + (enabled ? 0 : 1));
    if (FDevice)
        FDevice->EnableStepControls(enabled, StepControls());
    else
        QV_TRACE(2, "TfrmProgram::SetEnabled", "not found motionbase!, and cannot access setenabled ui");
}

// Works on the device passed in, which need not be the attached one, and applies only that
// device's choice, without the general state or the pictures of SetEnabled.
void TfrmProgram::EnableDeviceControls(TMotionBase* device, bool enabled) {
    if (device)
        device->EnableStepControls(enabled, StepControls());
}

void TfrmProgram::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}

void TfrmProgram::OnClearClick() {
    if (!FDevice)
        return;
    // The English question stands in when the text list has no entry; the program is cleared only
    // after the user confirms.
    const QString text = Entry(FTexts, 193);
    if (MsgBoxOkCancel(text.isEmpty() ? "Clear the whole program?" : text.toStdString(), "OK", "Cancel", 1,
                       0))
        FDevice->ClearProgram(true, -1);
}

void TfrmProgram::OnSaveClick() {
    if (!FDevice)
        return;
    const std::string path =
        RunSaveDialog(this, Entry(FTexts, 194).toStdString(), {}, "opKinara Program File(*.vkp)", "vkp", {}, FTexts);
    // An empty path means that no file was chosen, and nothing is saved.
    if (!path.empty())
        FDevice->SaveProgram(path);
}

// The tags are positions in the constructor's popup table: 0 is Copy, 4 is Step Insert, and the
// default branch takes the remaining one, 5, Step Delete.
void TfrmProgram::OnPopupItem(int tag) {
    if (!FDevice)
        return;
    switch (tag) {
    case 0:
        return FDevice->CopySteps();
    case 1:
        return FDevice->CutSteps();
    case 2:
        return FDevice->PasteSteps();
    case 3:
        return FDevice->DeleteSteps();
    case 4:
        return FDevice->InsertStep();
    default:
        return FDevice->DeleteStep();
    }
}

// Looks at events before the list handles them, so the device hears of a mouse press before the
// selection has moved. The result comes from the base class; nothing is swallowed here.
bool TfrmProgram::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && FDevice)
        FDevice->ProgramKeyPress();
    if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // indexAt expects viewport coordinates, which is what the press carries, while the
            // menu is placed by the global position. A press below the last row gives an invalid
            // index and greys out the whole menu.
            const bool onRow = vst->indexAt(mouse->position().toPoint()).isValid();
            for (QAction* a : Popup->actions())
                a->setEnabled(onRow);
            // popup returns at once, unlike exec, so the device is told of the press while the
            // menu is still open.
            Popup->popup(mouse->globalPosition().toPoint());
        }
        if (FDevice)
            FDevice->ProgramMouseDown();
    }
    return TFormVXFunc::eventFilter(watched, event);
}

void TfrmProgram::OnCalculatorClick() {
    // One calculator, made on its first use.
    if (!FCalculator)
        FCalculator = new TfrmCalculator(this);
    // The texts are passed at each opening, because a calculator made just now has missed earlier
    // setLocals calls.
    FCalculator->setLocals(FTexts, FFontName);
    FCalculator->ShowAt(window());
}

void TfrmProgram::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    // Only the pointer is kept, and later messages, dialogs and the status label read through it.
    // The list has to outlive this window or be replaced by another call.
    FTexts = texts;
    FFontName = fontName;
    if (FCalculator)
        FCalculator->setLocals(texts, fontName);
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    // The generic parameter lets one helper serve labels and buttons alike. An entry that is
    // missing or empty leaves the present text.
    const auto set = [texts](auto* w, int n) {
        if (const QString t = Entry(texts, n); !t.isEmpty())
            w->setText(t);
    };
    if (const QString t = Entry(texts, 48); !t.isEmpty())
        setWindowTitle(t);
    set(pnlStartStep, 49);
    set(btnRun, 50);
    set(btnStep, 51);
    set(btnPause, 52);
    set(btnStop, 53);
    set(btnSeqRun, 113);
    set(btnDel, 86);
    set(btnClear, 55);
    set(btnOpen, 56);
    set(btnSave, 57);
    set(pnlPgmAxis, 81);
    set(btnCalculator, 243);
    set(btnUpload, 122);
    set(btnDownload, 123);
    set(lbModel, 124);
    set(pnlCommand, 125);
    set(lbOperStatus, 291);
    set(btnRegister, 315);
    const QList<QAction*> items = Popup->actions();
    // Matched to the menu by position: entry 195 goes to Copy at 0, entry 290 to Step Delete at 5.
    const int entries[6] = {195, 196, 197, 198, 289, 290};
    for (int i = 0; i < 6 && i < items.size(); ++i)
        if (const QString t = Entry(texts, entries[i]); !t.isEmpty())
            items[i]->setText(t);
}
