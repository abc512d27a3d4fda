/*
 * Builds the motion control panel and links its widgets to one attached TMotionBase. Build creates
 * the widgets and connects their signals once; the handlers look up FDevice when they run, so
 * setMotionBase can exchange the device without connecting anything again. Commands go from the
 * widgets to the device, while the device gets the widgets themselves through Panel and the setter
 * calls so that it can work on them. activate and Update drive the refresh, and ShowLink marks
 * values as out of date while the link is lost. A jog runs through FJogState and JogTimer, and
 * every way of ending it leads to JogRelease, which sends the stop.
 */
#include "FormControl.h"

#include <algorithm>

#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsViewText.h"
#include "FormMsg.h"

namespace {
// How long a jog button must be held before the motion starts; a shorter press starts none.
constexpr int JogDelayMs = 150;

QLabel* Caption(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    l->setStyleSheet("background: #454545; color: white; padding: 2px;");
    return l;
}
constexpr const char* ValueStyle = "background: #DBDBDB; padding: 2px; font-weight: bold;";
QLabel* Value(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(ValueStyle);
    l->setMinimumWidth(64); // eight digits; the window fits the work area of a 1024-pixel screen
    return l;
}
// A value that wraps: its least height is what its text takes at its width, two lines at least, so
// that a lost link's mark with what was refused meanwhile has room before it comes.
class TWrapValue : public QLabel {
public:
    using QLabel::QLabel;
    // Works out the least height from the text at the current width. With a line spacing of 15
    // pixels, a single line still gets 2 * 15 + 4 = 34, while a text 45 pixels high gets 49. It
    // needs the final style and text, so it is called again after either changes.
    void Fit() {
        // The text's lines at the width inside the padding, and the padding's 2 pixels above and below.
        const QRect room(0, 0, std::max(1, contentsRect().width()), 1 << 20);
        // The room is practically unlimited in height, so the result is bound by the width alone.
        const int text = fontMetrics().boundingRect(room, int(alignment()) | Qt::TextWordWrap, this->text()).height();
        const int least = std::max(2 * fontMetrics().lineSpacing(), text) + 4;
        // A new least height asks for a new layout, and the form's event() answers that request
        // with another Fit. Leaving an unchanged height alone brings this exchange to rest.
        if (minimumHeight() != least)
            setMinimumHeight(least);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Changes of height alone are passed over, because Fit itself brings those about.
        if (e->size().width() != e->oldSize().width())
            Fit(); // another width takes another number of lines
    }
};
QLabel* UnitText(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}
QToolButton* Button(const char* name, const char* text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}
// Five predefined entries and "User Value" as the sixth, index 5, which is chosen at the start.
// setLocals relies on this order when it renames the entries.
QComboBox* SpeedCombo(const char* name, int tag, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setProperty("Tag", tag);
    for (int i = 1; i <= 5; ++i)
        c->addItem(QString("Predefine%1").arg(i));
    c->addItem("User Value");
    c->setCurrentIndex(5);
    return c;
}
TSpinEdit* Edit(const char* name, int64_t min, int64_t max, int64_t value, QWidget* parent) {
    auto* e = new TSpinEdit(parent, min, max, value);
    e->setObjectName(name);
    e->setMaximumWidth(110);
    return e;
}
// Makes a menu with three exclusive steps and, on request, two exclusive units. The data of a step
// is 0 to 2 and that of a unit 1 or 2, so the data alone does not tell a step from a unit: "x 10"
// and "RPM" both carry 1.
QMenu* SpeedMenu(QWidget* parent, bool units) {
    auto* menu = new QMenu(parent);
    auto* steps = new QActionGroup(menu);
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu->addAction(i == 0 ? "x 1" : i == 1 ? "x 10" : "x 100");
        a->setCheckable(true);
        a->setData(i);
        steps->addAction(a);
    }
    // Chosen while the menu holds only the steps, so index 2 is "x 100". None of the units is
    // ticked here.
    menu->actions().at(2)->setChecked(true);
    if (units) {
        menu->addSeparator();
        auto* unit = new QActionGroup(menu);
        for (int i = 0; i < 2; ++i) {
            QAction* a = menu->addAction(i == 0 ? "RPM" : "PPS");
            a->setCheckable(true);
            a->setData(i + 1);
            unit->addAction(a);
        }
    }
    return menu;
}
} // namespace

TfrmControl::TfrmControl(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmControl");
    setWindowTitle("Control");
    // Must come before ClearDevice, which goes through the FSwitched and FPictures lists that
    // Build fills.
    Build();
    JogTimer = new QTimer(this);
    JogTimer->setSingleShot(true);
    connect(JogTimer, &QTimer::timeout, this, [this] { JogTimerFired(); });
    ClearDevice();
}

TfrmControl::~TfrmControl() {
    // The device can outlive the form, so its callback must not keep pointing here. A callback
    // that another object has put in since is left alone.
    if (FDevice && FDevice->m_OnEnable.Object == this)
        FDevice->m_OnEnable = {};
}

// Lays the widgets out on a grid with a running row number, then fills the control lists and
// connects the signals. The handlers come last because they use widgets from all over the panel.
void TfrmControl::Build() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    int row = 0;

    pnlAxis = Caption("pnlAxis", "Axis", this);
    cbbAxis = new QComboBox(this);
    cbbAxis->setObjectName("cbbAxis");
    for (int i = 1; i <= 5; ++i)
        cbbAxis->addItem(QString("Predefine%1").arg(i));
    cbbAxis->addItem("User Value");
    cbbAxisInpo = new QComboBox(this);
    cbbAxisInpo->setObjectName("cbbAxisInpo");
    rgRunMode = new TRadioGroup({}, this);
    rgRunMode->setObjectName("rgRunMode");
    for (const char* m : {"조그", "연속", "프리셋"})
        rgRunMode->Add(QString::fromUtf8(m));
    rgRunMode->SetColumns(3);
    rgRunMode->SetItemIndex(0);
    grid->addWidget(pnlAxis, row, 0);
    grid->addWidget(cbbAxis, row, 1);
    // Both axis boxes share this cell, so only one of them should be visible at a time.
    grid->addWidget(cbbAxisInpo, row, 1);
    grid->addWidget(rgRunMode, row, 2, 1, 4);
    ++row;

    nbRunMode = new QStackedWidget(this);
    nbRunMode->setObjectName("nbRunMode");
    // Adds a page to the stack and returns its layout. The order of the calls fixes the page
    // numbers: jog 0, continuous 1, preset 2, torque 3. The first three must match the entries of
    // rgRunMode, whose index is used as the page number.
    const auto page = [this]() {
        auto* p = new QWidget(nbRunMode);
        auto* h = new QHBoxLayout(p);
        h->setContentsMargins(0, 0, 0, 0);
        nbRunMode->addWidget(p);
        return h;
    };
    const auto speedText = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    QHBoxLayout* jog = page();
    btnJogCCW = Button("btnJogCCW", "", this);
    btnJogCW = Button("btnJogCW", "", this);
    lbJogSpeed = speedText("lbJogSpeed");
    jog->addWidget(btnJogCCW);
    jog->addWidget(btnJogCW);
    jog->addWidget(lbJogSpeed);
    jog->addStretch();
    QHBoxLayout* cont = page();
    btnContCCW = Button("btnContCCW", "", this);
    btnContStop = Button("btnContStop", "", this);
    btnContCW = Button("btnContCW", "", this);
    lbContSpeed = speedText("lbContSpeed");
    for (QWidget* w : {static_cast<QWidget*>(btnContCCW), static_cast<QWidget*>(btnContStop),
                       static_cast<QWidget*>(btnContCW), static_cast<QWidget*>(lbContSpeed)})
        cont->addWidget(w);
    cont->addStretch();
    QHBoxLayout* pos = page();
    btnPosMinusRun = Button("btnPosMinusRun", "", this);
    btnPosStop = Button("btnPosStop", "", this);
    btnPosRun = Button("btnPosRun", "", this);
    cbbPosMode = new QComboBox(this);
    cbbPosMode->setObjectName("cbbPosMode");
    cbbPosMode->addItem(QString::fromUtf8("상대 좌표"));
    cbbPosMode->addItem(QString::fromUtf8("절대 좌표"));
    edtPos = Edit("edtPos", std::numeric_limits<int32_t>::min(), 8388607, 0, this);
    for (QWidget* w :
         {static_cast<QWidget*>(btnPosMinusRun), static_cast<QWidget*>(btnPosStop),
          static_cast<QWidget*>(btnPosRun), static_cast<QWidget*>(cbbPosMode), static_cast<QWidget*>(edtPos)})
        pos->addWidget(w);
    pos->addStretch();
    QHBoxLayout* torque = page();
    btnTorqueMinusRun = Button("btnTorqueMinusRun", "", this);
    btnTorqueStop = Button("btnTorqueStop", "", this);
    btnTorqueRun = Button("btnTorqueRun", "", this);
    LMDTorque = UnitText("LMDTorque", "토크(%)", this);
    edtTorque =
        Edit("edtTorque", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, this);
    edtTorque->setToolTip("1~100");
    LMDRiseTime = UnitText("LMDRiseTime", "상승 시간(msec)", this);
    edtTorqueTime = Edit("edtTorqueTime", 1, 5000, 100, this);
    edtTorqueTime->setToolTip("0~10000");
    for (QWidget* w : {static_cast<QWidget*>(btnTorqueMinusRun), static_cast<QWidget*>(btnTorqueStop),
                       static_cast<QWidget*>(btnTorqueRun), static_cast<QWidget*>(LMDTorque),
                       static_cast<QWidget*>(edtTorque), static_cast<QWidget*>(LMDRiseTime),
                       static_cast<QWidget*>(edtTorqueTime)})
        torque->addWidget(w);
    torque->addStretch();
    grid->addWidget(nbRunMode, row, 0, 1, 6);
    ++row;

    btnEMGStop = Button("btnEMGStop", "", this);
    pnlEMG = Caption("pnlEMG", "EMG", this);
    // The HOME widgets have a holder of their own, so that they can be shown or hidden as one.
    LMDHomeSearch = new QWidget(this);
    auto* home = new QHBoxLayout(LMDHomeSearch);
    home->setContentsMargins(0, 0, 0, 0);
    btnHomeGo = Button("btnHomeGo", "", LMDHomeSearch);
    btnHomeOption = Button("btnHomeOption", "", LMDHomeSearch);
    pnlHome = Caption("pnlHome", "HOME Search", LMDHomeSearch);
    home->addWidget(btnHomeGo);
    home->addWidget(btnHomeOption);
    home->addWidget(pnlHome);
    btnBroad = Button("btnBroad", "", this);
    btnBroad->setCheckable(true);
    pnlBroadcast = Caption("pnlBroadcast", "Broadcast", this);
    // The command buttons in a row of their own, so that they set no column's width.
    auto* commands = new QHBoxLayout;
    commands->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(btnEMGStop), static_cast<QWidget*>(pnlEMG),
                       static_cast<QWidget*>(LMDHomeSearch), static_cast<QWidget*>(btnBroad),
                       static_cast<QWidget*>(pnlBroadcast)})
        commands->addWidget(w);
    commands->addStretch();
    grid->addLayout(commands, row, 0, 1, 6);
    ++row;

    // Row is captured by reference, so a call uses the row that is current at that moment. Two
    // calls with columns 0 and 3 fill one row with two groups of caption, value and unit.
    const auto valueRow = [&](QLabel* caption, QLabel* value, QLabel* unit, int column) {
        grid->addWidget(caption, row, column);
        grid->addWidget(value, row, column + 1);
        grid->addWidget(unit, row, column + 2);
    };
    pnlRotation = Caption("pnlRotation", "모터 RPM", this);
    lbRotSpd = Value("lbRotSpd", "0", this);
    LMDLabel5 = UnitText("LMDLabel5", "RPM", this);
    pnlStatus = Caption("pnlStatus", "동작상태", this);
    // It must be a TWrapValue: ShowLink and event() cast this label to that type without a check.
    lbRunStatus = new TWrapValue("Ready", this);
    lbRunStatus->setObjectName("lbRunStatus");
    lbRunStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbRunStatus->setStyleSheet(ValueStyle);
    lbRunStatus->setMinimumWidth(64);
    lbRunStatus->setWordWrap(true);
    // Called after the style sheet and the word wrap are set, since the padding and the wrapping
    // both enter into the height.
    static_cast<TWrapValue*>(lbRunStatus)->Fit();
    valueRow(pnlRotation, lbRotSpd, LMDLabel5, 0);
    grid->addWidget(pnlStatus, row, 3);
    grid->addWidget(lbRunStatus, row, 4, 1, 2);
    ++row;
    pnlLogicPos = Caption("pnlLogicPos", "논리위치", this);
    lbLogicPos = Value("lbLogicPos", "0", this);
    LMDLabel1 = UnitText("LMDLabel1", "PULSE", this);
    pnlLogicSpd = Caption("pnlLogicSpd", "논리속도", this);
    lbLogicSpd = Value("lbLogicSpd", "0", this);
    LMDLabel2 = UnitText("LMDLabel2", "PPS", this);
    valueRow(pnlLogicPos, lbLogicPos, LMDLabel1, 0);
    valueRow(pnlLogicSpd, lbLogicSpd, LMDLabel2, 3);
    ++row;
    pnlCurrPos = Caption("pnlCurrPos", "현재위치", this);
    lbRealPos = Value("lbRealPos", "0", this);
    LMDLabel4 = UnitText("LMDLabel4", "PULSE", this);
    pnlCurrSpd = Caption("pnlCurrSpd", "현재속도", this);
    lbRealSpd = Value("lbRealSpd", "0", this);
    LMDLabel3 = UnitText("LMDLabel3", "PPS", this);
    valueRow(pnlCurrPos, lbRealPos, LMDLabel4, 0);
    valueRow(pnlCurrSpd, lbRealSpd, LMDLabel3, 3);
    ++row;

    // Creates one caption, combo box and edit in a holder and stores them through the references
    // in the members of the form. A null speedUp means no multiplier button, as for the two times;
    // their edits run from 1 to 10000, those of the speeds from 1 to 600000.
    const auto speedGroup = [&](QWidget*& holder, const char* name, QLabel*& caption, const char* captionName,
                                const char* text, QComboBox*& combo, const char* comboName, int tag,
                                TSpinEdit*& edit, const char* editName, int64_t max, QToolButton** speedUp,
                                const char* upName) {
        holder = new QWidget(this);
        holder->setObjectName(name);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(3);
        caption = Caption(captionName, text, holder);
        combo = SpeedCombo(comboName, tag, holder);
        edit = Edit(editName, 1, max, 1, holder);
        h->addWidget(caption);
        h->addWidget(combo);
        h->addWidget(edit);
        if (speedUp) {
            *speedUp = Button(upName, "", holder);
            h->addWidget(*speedUp);
        }
    };
    pnlSpeed = new QWidget(this);
    pnlSpeed->setObjectName("pnlSpeed");
    auto* speeds = new QVBoxLayout(pnlSpeed);
    speeds->setContentsMargins(0, 0, 0, 0);
    speedGroup(LMDStartSpeed, "LMDStartSpeed", pnlStartSpeed, "pnlStartSpeed", "시작 속도", cbbStartSpeed,
               "cbbStartSpeed", 0, edtStartSpeed, "edtStartSpeed", 600000, &btnSpeedUp1, "btnSpeedUp1");
    speedGroup(LMDMaxSpeed, "LMDMaxSpeed", pnlMaxSpeed, "pnlMaxSpeed", "최대 속도", cbbMaxSpeed,
               "cbbMaxSpeed", 1, edtMaxSpeed, "edtMaxSpeed", 600000, &btnSpeedUp2, "btnSpeedUp2");
    speeds->addWidget(LMDStartSpeed);
    speeds->addWidget(LMDMaxSpeed);
    pnlTime = new QWidget(this);
    pnlTime->setObjectName("pnlTime");
    auto* times = new QVBoxLayout(pnlTime);
    times->setContentsMargins(0, 0, 0, 0);
    speedGroup(LMDAccelTime, "LMDAccelTime", pnlAccelTime, "pnlAccelTime", "가속 시간", cbbAccelTime,
               "cbbAccelTime", 2, edtAccelTime, "edtAccelTime", 10000, nullptr, nullptr);
    speedGroup(LMDDecelTime, "LMDDecelTime", pnlDecelTime, "pnlDecelTime", "감속 시간", cbbDecelTime,
               "cbbDecelTime", 3, edtDecelTime, "edtDecelTime", 10000, nullptr, nullptr);
    times->addWidget(LMDAccelTime);
    times->addWidget(LMDDecelTime);
    grid->addWidget(pnlSpeed, row, 0, 1, 3);
    grid->addWidget(pnlTime, row, 3, 1, 3);
    ++row;
    SpeedMenu1 = SpeedMenu(this, false);
    SpeedMenu2 = SpeedMenu(this, true);
    btnSpeedUp1->setMenu(SpeedMenu1);
    btnSpeedUp2->setMenu(SpeedMenu2);
    btnSpeedUp1->setPopupMode(QToolButton::InstantPopup);
    btnSpeedUp2->setPopupMode(QToolButton::InstantPopup);
    btnSpeedUp1->setText("x");
    btnSpeedUp2->setText("x");

    pnlNode = Caption("pnlNode", "선택노드", this);
    lbNode = Value("lbNode", "-", this);
    btnResetPos = Button("btnResetPos", "위치 초기화", this);
    btnReset = Button("btnReset", "리셋", this);
    btnServoOn = Button("btnServoOn", "서보 온", this);
    grid->addWidget(pnlNode, row, 0);
    grid->addWidget(lbNode, row, 1, 1, 2);
    grid->addWidget(btnResetPos, row, 3);
    grid->addWidget(btnReset, row, 4);
    grid->addWidget(btnServoOn, row, 5);
    // The empty row below takes up the spare height, so the rows above stay together.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(6, 1); // a wide panel leaves the columns at their widths

    // For each button the image list and the index of its enabled picture; the next index is the
    // disabled one. btnEMGStop therefore uses 2 when enabled and 3 when not.
    FPictures = {{btnBroad, TImageList::Small32, 0},         {btnEMGStop, TImageList::Small32, 2},
                 {btnJogCCW, TImageList::Large46, 0},        {btnJogCW, TImageList::Large46, 2},
                 {btnContCCW, TImageList::Large46, 0},       {btnContCW, TImageList::Large46, 2},
                 {btnContStop, TImageList::Large46, 4},      {btnPosRun, TImageList::Large46, 6},
                 {btnPosMinusRun, TImageList::Large46, 8},   {btnPosStop, TImageList::Large46, 4},
                 {btnHomeGo, TImageList::Small32, 4},        {btnHomeOption, TImageList::Small32, 6},
                 {btnTorqueRun, TImageList::Large46, 6},     {btnTorqueStop, TImageList::Large46, 4},
                 {btnTorqueMinusRun, TImageList::Large46, 8}};
    // The widgets that SetControlsEnabled switches itself. The torque controls are not among them;
    // they are reached only through ExtraControls, which the device is given.
    FSwitched = {btnBroad,      btnEMGStop,    btnJogCCW,    btnJogCW,       btnHomeGo,   btnHomeOption,
                 cbbStartSpeed, edtStartSpeed, cbbAccelTime, edtAccelTime,   cbbMaxSpeed, edtMaxSpeed,
                 cbbDecelTime,  edtDecelTime,  rgRunMode,    edtPos,         btnSpeedUp1, btnSpeedUp2,
                 cbbAxis,       cbbAxisInpo,   btnResetPos,  btnReset,       btnServoOn,  btnContCW,
                 btnContCCW,    btnContStop,   btnPosRun,    btnPosMinusRun, btnPosStop};

    // Handlers: each calls one operation of the attached device.
    const auto call = [this](QToolButton* b, void (TMotionBase::*op)()) {
        // The device is looked up at the click, so one connection serves whichever device is
        // attached then. Without a device the click does nothing.
        connect(b, &QToolButton::clicked, this, [this, op] {
            if (FDevice)
                (FDevice->*op)();
        });
    };
    rgRunMode->OnChange = [this](int i) {
        // An index without a page keeps the page shown, but the device is told of the mode all the
        // same.
        if (i >= 0 && i < nbRunMode->count())
            nbRunMode->setCurrentIndex(i);
        if (FDevice)
            FDevice->SetRunMode(i);
    };
    // A jog depends on how long the button is held, which the clicked signal does not tell, so
    // these two buttons are watched through eventFilter.
    for (QToolButton* jogButton : {btnJogCW, btnJogCCW})
        jogButton->installEventFilter(this);
    connect(cbbPosMode, &QComboBox::currentIndexChanged, this, [this] { UpdateMoveHints(); });
    connect(edtPos, &QLineEdit::textChanged, this, [this] { UpdateMoveHints(); });
    connect(edtMaxSpeed, &QLineEdit::textChanged, this, [this] { UpdateMoveHints(); });
    connect(SpeedMenu2, &QMenu::triggered, this, [this] { UpdateMoveHints(); });
    UpdateMoveHints();
    call(btnContCW, &TMotionBase::RunCW);
    call(btnContCCW, &TMotionBase::RunCCW);
    call(btnContStop, &TMotionBase::StopSlow);
    call(btnPosStop, &TMotionBase::StopSlow);
    call(btnTorqueStop, &TMotionBase::StopSlow);
    call(btnEMGStop, &TMotionBase::SetEmgStop);
    call(btnHomeGo, &TMotionBase::StartHomeMode);
    call(btnServoOn, &TMotionBase::ServoOn);
    connect(btnPosRun, &QToolButton::clicked, this, [this] {
        if (!FDevice)
            return;
        const int mode = cbbPosMode->currentIndex();
        // Index 0 moves by a distance and 1 to a position; any other index takes the device's
        // third mode. The order of the entries in cbbPosMode must therefore stay relative,
        // absolute.
        mode == 0   ? FDevice->RPosMovePlus()
        : mode == 1 ? FDevice->APosMovePlus()
                    : FDevice->ThirdModeMovePlus();
    });
    connect(btnPosMinusRun, &QToolButton::clicked, this, [this] {
        if (!FDevice)
            return;
        const int mode = cbbPosMode->currentIndex();
        mode == 0   ? FDevice->RPosMoveMinus()
        : mode == 1 ? FDevice->APosMoveMinus()
                    : FDevice->ThirdModeMoveMinus();
    });
    connect(btnTorqueRun, &QToolButton::clicked, this, [this] { TorqueRun(false); });
    connect(btnTorqueMinusRun, &QToolButton::clicked, this, [this] { TorqueRun(true); });
    connect(btnHomeOption, &QToolButton::clicked, this, [this] {
        if (FDevice)
            FDevice->SetHomeStop(btnHomeOption);
    });
    connect(btnResetPos, &QToolButton::clicked, this, [this] {
        if (FDevice) {
            // Both position counts are cleared together, the logical one first.
            FDevice->LPosClear();
            FDevice->RPosClear();
        }
    });
    connect(btnReset, &QToolButton::clicked, this, [this] {
        // The device is tested first, so no question appears when there is nothing to reset.
        if (FDevice && MsgBoxOkCancel(Entry(FTexts, 104).toStdString(), Entry(FTexts, 66).toStdString(),
                                      Entry(FTexts, 67).toStdString(), 1, 0))
            FDevice->Reset();
    });
    connect(btnBroad, &QToolButton::clicked, this, [this](bool on) {
        btnBroad->setChecked(on);
        if (!FDevice)
            return;
        // The flag is set before the call, so the device already holds the new state while it
        // deals with the buttons.
        FDevice->m_Broadcast = on;
        FDevice->SetBroadcast(on, BroadcastButtons());
    });
    const auto enter = [this](TSpinEdit* edit, void (TMotionBase::*op)(int64_t)) {
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, op] {
            if (!FDevice)
                return;
            // A text that is no whole number ends here: EditValue has told the user and nothing
            // goes to the device.
            if (const std::optional<int64_t> v = EditValue(edit))
                (FDevice->*op)(*v);
        });
    };
    enter(edtStartSpeed, &TMotionBase::SetStartSpeedKeyDown);
    enter(edtMaxSpeed, &TMotionBase::SetMaxSpeedKeyDown);
    enter(edtAccelTime, &TMotionBase::SetAccelTimeKeyDown);
    enter(edtDecelTime, &TMotionBase::SetDecelTimeKeyDown);
    edtStartSpeed->OnWheel = [this](int delta) {
        // A delta of 0, as a purely sideways wheel can give, changes nothing.
        if (FDevice && delta > 0)
            FDevice->StartSpeedWheelUp();
        else if (FDevice && delta < 0)
            FDevice->StartSpeedWheelDown();
    };
    edtMaxSpeed->OnWheel = [this](int delta) {
        if (FDevice && delta > 0)
            FDevice->MaxSpeedWheelUp();
        else if (FDevice && delta < 0)
            FDevice->MaxSpeedWheelDown();
    };
    connect(cbbAxisInpo, &QComboBox::currentIndexChanged, this, [this] {
        if (FDevice)
            FDevice->AxisInpoChange();
    });
    // A tick in the axis check-list changes the selection as well.
    connect(cbbAxisInpo->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // The model reports other changes too, such as a renamed entry; only a changed
                // tick counts as a new selection.
                if (FDevice && roles.contains(Qt::CheckStateRole))
                    FDevice->AxisInpoChange();
            });
    // Below the device's range (0 for the drives): its lowest position.
    connect(edtPos, &QLineEdit::textEdited, this, [this] {
        // The bound is the lesser of the minimum and 0. With a minimum of -1000, typing -2000
        // gives -1000; with a minimum of 5, typing 3 is left alone and only a negative number
        // becomes 0. textEdited reports typing only, so the setText here does not call this
        // handler again.
        if (const auto v = edtPos->Value(); v && *v < std::min<int64_t>(edtPos->MinValue(), 0))
            edtPos->setText(QString::number(std::min<int64_t>(edtPos->MinValue(), 0)));
    });
    connect(edtTorque, &QLineEdit::textEdited, this, [this] {
        // The edit holds only the amount, from 0 to 100; the direction comes from the button,
        // which makes TorqueRun put the minus in front.
        if (const auto v = edtTorque->Value(); v && *v > 100)
            edtTorque->setText("100");
        else if (v && *v < 0)
            edtTorque->setText("0");
    });
    connect(edtTorqueTime, &QLineEdit::textEdited, this, [this] {
        if (const auto v = edtTorqueTime->Value(); v && *v > 10000)
            edtTorqueTime->setText("10000");
        else if (v && *v < 0)
            edtTorqueTime->setText("0");
        // The one rise time serves for both acceleration and deceleration. TorqueRun reads those
        // two edits and not this one, so without the copies the typed time would have no effect on
        // the run.
        edtAccelTime->setText(edtTorqueTime->text());
        edtDecelTime->setText(edtTorqueTime->text());
    });
}

// Reads a whole number and tells the user when the text is none, quoting it. An empty result means
// that the message has been shown already, so callers just stop.
std::optional<int64_t> TfrmControl::EditValue(TSpinEdit* edit) {
    const std::optional<int64_t> v = edit->Value();
    if (!v)
        ShowMsgBox("\"" + edit->text().toStdString() + "\" is no whole number.",
                   Entry(FTexts, 66).isEmpty() ? "OK" : Entry(FTexts, 66).toStdString());
    return v;
}

// Starts a torque run in three steps on the device: the speed parameters, then the torque, then
// the run itself, so that the motion begins with the values now on the panel.
void TfrmControl::TorqueRun(bool minus) {
    if (!FDevice)
        return;
    const auto start = EditValue(edtStartSpeed);
    // Each edit is read only if the one before was good, so a single message appears even when
    // several texts are wrong. A value in decel therefore proves that all four are there.
    const auto max = start ? EditValue(edtMaxSpeed) : std::nullopt;
    const auto accel = max ? EditValue(edtAccelTime) : std::nullopt;
    const auto decel = accel ? EditValue(edtDecelTime) : std::nullopt;
    if (!decel)
        return;
    FDevice->WriteSpeedParameters(*start, *max, *accel, *decel);
    const std::optional<int64_t> torque =
        ParseWhole(((minus ? QString("-") : QString()) + edtTorque->text().trimmed()).toStdString());
    FDevice->SetTorque(int(torque.value_or(0)), -1);
    FDevice->TorqueRun();
}

// The widgets are matched to the members of TControlPanel by position. Many neighbours have the
// same type, so a swapped pair could compile and show values in the wrong place; change this list
// and the struct together.
TControlPanel TfrmControl::Panel() {
    return TControlPanel{
        lbNode,       pnlStatus,     lbRunStatus,  pnlRotation,   lbRotSpd,          LMDLabel5,
        pnlLogicPos,  lbLogicPos,    LMDLabel1,    pnlLogicSpd,   lbLogicSpd,        LMDLabel2,
        pnlCurrPos,   lbRealPos,     LMDLabel4,    pnlCurrSpd,    lbRealSpd,         LMDLabel3,
        btnSpeedUp1,  btnSpeedUp2,   pnlAxis,      pnlEMG,        pnlBroadcast,      pnlAccelTime,
        pnlDecelTime, cbbAxis,       cbbAxisInpo,  pnlHome,       btnJogCCW,         btnJogCW,
        btnContCCW,   btnContCW,     btnContStop,  btnPosRun,     btnPosStop,        btnPosMinusRun,
        btnHomeGo,    btnHomeOption, btnTorqueRun, btnTorqueStop, btnTorqueMinusRun, rgRunMode,
        nbRunMode,    pnlSpeed,      pnlTime,      LMDStartSpeed, LMDMaxSpeed,       LMDAccelTime,
        LMDDecelTime, edtPos,        edtTorque,    edtTorqueTime, pnlStartSpeed,     pnlMaxSpeed,
        LMDTorque,    LMDRiseTime,   cbbPosMode,   LMDHomeSearch, btnServoOn,        cbbStartSpeed,
        cbbMaxSpeed,  cbbAccelTime,  cbbDecelTime};
}

// Holds everything in FSwitched and, on top of that, the three torque buttons, the two torque
// edits and the units LMDLabel3 and LMDLabel4. A control added to one list usually has to be
// considered for the other.
TControlList TfrmControl::ExtraControls() {
    return {btnBroad,      btnEMGStop,    btnJogCCW,         btnJogCW,     btnHomeGo,     btnHomeOption,
            cbbStartSpeed, edtStartSpeed, cbbAccelTime,      edtAccelTime, cbbMaxSpeed,   edtMaxSpeed,
            cbbDecelTime,  edtDecelTime,  rgRunMode,         edtPos,       btnSpeedUp1,   btnSpeedUp2,
            btnResetPos,   btnReset,      btnContCW,         btnContCCW,   btnContStop,   btnPosRun,
            btnPosStop,    cbbAxis,       LMDLabel3,         LMDLabel4,    cbbAxisInpo,   btnPosMinusRun,
            btnTorqueRun,  btnTorqueStop, btnTorqueMinusRun, edtTorque,    edtTorqueTime, btnServoOn};
}

// The command buttons the device is given when broadcasting is switched. btnBroad is left out, and
// so are the edits and combo boxes.
TControlList TfrmControl::BroadcastButtons() {
    return {btnEMGStop,     btnJogCCW,    btnJogCW,      btnHomeGo,         btnHomeOption, btnResetPos,
            btnReset,       btnContCW,    btnContCCW,    btnContStop,       btnPosRun,     btnPosStop,
            btnPosMinusRun, btnTorqueRun, btnTorqueStop, btnTorqueMinusRun, btnServoOn};
}

// Gives the device each combo box with the edit that belongs to it. FDevice must be set; both
// callers make sure of that.
void TfrmControl::HandSpeedPairs() {
    FDevice->SetStartSpeedControls(cbbStartSpeed, edtStartSpeed);
    FDevice->SetMaxSpeedControls(cbbMaxSpeed, edtMaxSpeed);
    FDevice->SetAccelTimeControls(cbbAccelTime, edtAccelTime);
    FDevice->SetDecelTimeControls(cbbDecelTime, edtDecelTime);
}

// Exchanges the attached device. What belongs to the old one is finished first, a running jog and
// the callback, and only then is FDevice replaced and the new device given the widgets. Null
// detaches and leaves the panel disabled. The same device again changes nothing, so a jog in
// progress goes on.
void TfrmControl::setMotionBase(TMotionBase* device) {
    if (device == FDevice)
        return;
    if (FJogState == 2)
        JogRelease(); // the stop goes to the device that was jogged
    // Releases the old device, but only from a callback that is this form's own.
    if (FDevice && FDevice->m_OnEnable.Object == this)
        FDevice->m_OnEnable = {};
    FDevice = device;
    if (!device) {
        ClearDevice();
        return;
    }
    QString node = QString::number(device->m_UnitAddress);
    if (!device->m_AddressText.empty())
        node += ", " + QString::fromStdString(device->m_AddressText);
    lbNode->setText(node);
    HandSpeedPairs();
    device->SetControlPanel(Panel());
    device->SetAxisCombo(cbbAxis);
    device->SetAxisInpoCombo(cbbAxisInpo);
    device->SetHomeOptionButton(btnHomeOption);
    device->SetResetButton(btnReset);
    device->m_OnEnable = MakeClosure<TDeviceEnable, &TfrmControl::OnDeviceEnable>(this);
    SetPictures(false);
    // A m_CommState of 0 is also what Update asks for before it refreshes, so the controls start
    // out enabled just when values can be fetched.
    SetControlsEnabled(device->m_CommState == 0);
    // Nothing of the unit shown before stays: the device's own values, or none yet.
    for (QLabel* l : {lbLogicPos, lbRealPos, lbLogicSpd, lbRealSpd, lbRotSpd, lbRunStatus})
        l->setText(Entry(FTexts, 161).isEmpty() ? QString("-") : Entry(FTexts, 161));
    // The watch starts before ShowLink asks the device for its mark, and the hints follow last
    // because their unit depends on the new device.
    device->WatchLink();
    ShowLink();
    UpdateMoveHints();
}

// Shows each button's enabled picture at Base or its disabled one at Base + 1.
void TfrmControl::SetPictures(bool enabled) {
    for (const TPicture& p : FPictures)
        SetButtonImage(p.Button, p.List, p.Base + (enabled ? 0 : 1));
}

// Switches the panel's own list first and then lets the attached device deal with the wider one,
// so the device has the last word on controls that are in both.
void TfrmControl::SetControlsEnabled(bool enabled) {
    // A jog is ended while its button is still enabled. FJogState is 0 by the time the button
    // reports its change, so eventFilter does not send a second stop.
    if (!enabled && FJogState == 2)
        JogRelease();
    for (QWidget* w : FSwitched)
        w->setEnabled(enabled);
    SetPictures(enabled);
    if (FDevice)
        FDevice->EnableExtraControls(enabled, ExtraControls());
}

// The order matters: JogRelease needs FDevice to send the stop, so the pointer is cleared after
// it. The disabling that follows then touches the widgets alone.
void TfrmControl::ClearDevice() {
    if (FJogState == 2)
        JogRelease();
    FDevice = nullptr;
    SetControlsEnabled(false);
}

// Acts on the device passed in, which need not be the attached one, but with this panel's
// controls.
void TfrmControl::EnableDeviceControls(TMotionBase* device, bool enabled) {
    if (device)
        device->EnableExtraControls(enabled, ExtraControls());
}

// The target of the device's m_OnEnable callback; it passes the call on to whoever has set
// OnEnable.
void TfrmControl::OnDeviceEnable(TMotionBase* device, bool enabled) {
    if (OnEnable)
        OnEnable(device, enabled);
}

// An exception from the refresh is dropped, so the boxes may keep their old entries, and activate
// still goes on to set the link display and the controls.
void TfrmControl::UpdateSpeedCombos() {
    if (!FDevice)
        return;
    try {
        FDevice->RefreshSpeedCombos();
    } catch (...) {
    }
}

// FActive is set before ShowLink, which picks the colour of the values by it.
void TfrmControl::activate(bool active) {
    if (active) {
        UpdateSpeedCombos();
        FActive = true;
    } else {
        FActive = false;
    }
    ShowLink();
    SetControlsEnabled(active);
}

// The device is asked to refresh only while the panel is active, has an m_IOList and its
// m_CommState is 0. The link display is renewed in any case, so a lost link also shows on an
// inactive panel.
void TfrmControl::Update() {
    if (FActive && FDevice && FDevice->m_IOList && FDevice->m_CommState == 0)
        FDevice->UpdateControl();
    ShowLink();
}

// Shows whether the values on the panel are current. An empty mark, which is also the case without
// a device, means yes. Otherwise the mark takes the place of the run state in red, and FLinkText
// remembers it so that it can be taken away later.
void TfrmControl::ShowLink() {
    const std::string mark = FDevice ? FDevice->LinkMarkText() : std::string();
    FValuesCurrent = mark.empty();
    // Black needs both an active panel and a working link; either one failing turns the values
    // grey.
    const QString colour = FActive && FValuesCurrent ? "black" : "rgb(160,160,160)";
    for (QLabel* l : {lbLogicPos, lbRealPos, lbLogicSpd, lbRealSpd, lbRotSpd})
        l->setStyleSheet("background: #DBDBDB; padding: 2px; font-weight: bold; color: " + colour + ";");
    if (FValuesCurrent) {
        lbRunStatus->setStyleSheet(ValueStyle);
        // The mark goes also when the device's refresh has not given its state yet.
        if (!FLinkText.isEmpty() && lbRunStatus->text() == FLinkText)
            lbRunStatus->setText(Entry(FTexts, 161).isEmpty() ? QString("-") : Entry(FTexts, 161));
        // The comparison above replaces the run state only while it still shows the remembered
        // mark; a state written by the device in the meantime stays.
        FLinkText.clear();
        return;
    }
    // The run-state area says so, with what was refused meanwhile.
    std::string text = mark;
    // FDevice is not null here, since without a device the mark is empty and the method has
    // returned.
    if (!FDevice->RefusalNotice().empty())
        text += ":\n" + FDevice->RefusalNotice();
    FLinkText = QString::fromStdString(text);
    lbRunStatus->setText(FLinkText);
    lbRunStatus->setStyleSheet(QString(ValueStyle) + " color: #C00000;");
    // The lines at once, not on a later turn: the mark is read while the user looks.
    static_cast<TWrapValue*>(lbRunStatus)->Fit();
    // Applies the new least height at once instead of on the next pass of the event loop.
    if (layout())
        layout()->activate();
}

// Puts the texts of the chosen language on the panel. Where set is used, an empty entry keeps the
// present caption. The list is kept by pointer for later messages and hints, so it must live as
// long as it is in use here.
void TfrmControl::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    FTexts = texts;
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    const auto set = [texts](auto* control, int entry) {
        if (const QString t = Entry(texts, entry); !t.isEmpty())
            control->setText(t);
    };
    if (const QString t = Entry(texts, 31); !t.isEmpty())
        setWindowTitle(t);
    set(lbRunStatus, 126);
    set(pnlNode, 74);
    set(btnResetPos, 39);
    set(btnReset, 40);
    set(btnServoOn, 370);
    set(pnlStartSpeed, 43);
    set(pnlMaxSpeed, 44);
    set(pnlAccelTime, 45);
    set(pnlDecelTime, 46);
    set(pnlStatus, 75);
    set(pnlRotation, 76);
    set(pnlLogicPos, 77);
    set(pnlLogicSpd, 78);
    set(pnlCurrPos, 79);
    set(pnlCurrSpd, 80);
    set(pnlAxis, 81);
    set(pnlBroadcast, 82);
    set(pnlHome, 83);
    set(pnlEMG, 84);
    // The modes use consecutive entries: 36 for the first, 37 for the second, 38 for the third.
    for (int i = 0; i < rgRunMode->Count(); ++i)
        if (const QString t = Entry(texts, 36 + i); !t.isEmpty())
            rgRunMode->SetItemText(i, t);
    for (QComboBox* c : {cbbStartSpeed, cbbMaxSpeed, cbbAccelTime, cbbDecelTime}) {
        const int chosen = c->currentIndex();
        // Entry 63 is the common name and the number is appended, so index 0 ends in 1 and index 4
        // in 5. Index 5 is the user value with a text of its own. Renaming keeps the entries, so
        // the chosen index still fits afterwards.
        for (int i = 0; i < 5 && i < c->count(); ++i)
            c->setItemText(i, Entry(texts, 63) + QString::number(i + 1));
        if (c->count() > 5)
            c->setItemText(5, Entry(texts, 64));
        c->setCurrentIndex(chosen);
    }
    cbbPosMode->setEnabled(true);
    // The list is filled anew, relative first as the move handlers expect, so a language change
    // sets the choice back to relative.
    cbbPosMode->clear();
    cbbPosMode->addItem(Entry(texts, 182));
    cbbPosMode->addItem(Entry(texts, 181));
    cbbPosMode->setCurrentIndex(0);
    if (FDevice)
        HandSpeedPairs();
    UpdateMoveHints();
}

// Tells beforehand, in the tool tips, what the move and run buttons will do with the values now
// typed. It is called whenever one of its sources changes: position, mode, maximum speed, unit,
// language or device.
void TfrmControl::UpdateMoveHints() {
    const auto text = [this](int entry, const char* otherwise) {
        const QString t = Entry(FTexts, entry);
        return t.isEmpty() ? QString::fromUtf8(otherwise) : t;
    };
    const QString position = edtPos->text().trimmed().isEmpty() ? "0" : edtPos->text().trimmed();
    // The sign is turned in the text itself, without parsing: 250 gives -250, and -250 gives 250.
    // An empty position has become 0 above.
    const QString minus = position.startsWith('-') ? position.mid(1) : "-" + position;
    switch (cbbPosMode->currentIndex()) {
    case 0:
        btnPosMinusRun->setToolTip(text(TextMoveBy, "Move by %1 pulses").arg(minus));
        btnPosRun->setToolTip(text(TextMoveBy, "Move by %1 pulses").arg(position));
        break;
    case 1:
        btnPosMinusRun->setToolTip(text(TextMoveTo, "Move to position %1").arg(minus));
        btnPosRun->setToolTip(text(TextMoveTo, "Move to position %1").arg(position));
        break;
    default:
        btnPosMinusRun->setToolTip(cbbPosMode->currentText() + ": " + minus);
        btnPosRun->setToolTip(cbbPosMode->currentText() + ": " + position);
        break;
    }
    // A jog and a continuous run go at the maximum speed the drive was given.
    const QString unit = FDevice && !FDevice->m_SpeedPPS ? "RPM" : "PPS";
    const QString speed = text(TextRunSpeed, "Runs at the Max Speed: %1").arg(edtMaxSpeed->text() + " " + unit);
    for (QLabel* l : {lbJogSpeed, lbContSpeed})
        l->setText(speed);
    for (QToolButton* b : {btnJogCCW, btnJogCW, btnContCCW, btnContCW})
        b->setToolTip(speed);
}

// ---- jog

bool TfrmControl::event(QEvent* e) {
    // A new run-state text asks the layout again: the field takes the lines the text needs first.
    if (e->type() == QEvent::LayoutRequest && lbRunStatus)
        static_cast<TWrapValue*>(lbRunStatus)->Fit();
    // The base class gets the request after Fit, so the layout already works with the new least
    // height.
    return TFormVXFunc::event(e);
}

// Turns the raw events of the two jog buttons into JogDown and JogRelease. The events are only
// watched: the result is that of the base class, so the buttons still draw and behave as usual.
bool TfrmControl::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button == btnJogCW || button == btnJogCCW) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                JogDown(button == btnJogCW);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && FJogState == 2)
                JogRelease();
            break;
        case QEvent::EnabledChange:
        case QEvent::Hide:
            // A button that is disabled or hidden while held may never see the mouse released, so
            // the motion is stopped here. The test of FJogCW makes sure that it is the button
            // being held and not the other one.
            if (!button->isEnabled() || !button->isVisible())
                if (FJogState == 2 && FJogCW == (button == btnJogCW))
                    JogRelease();
            break;
        case QEvent::UngrabMouse:
            // When the mouse grab is lost, the release may go elsewhere. After a normal release
            // FJogState is 0 already, so this does not stop twice.
            if (FJogState == 2)
                JogRelease();
            break;
        default:
            break;
        }
    }
    return TFormVXFunc::eventFilter(watched, event);
}

// Hiding the panel takes the held button away from the user, so the jog ends before the base class
// goes on.
void TfrmControl::hideEvent(QHideEvent* event) {
    if (FJogState == 2)
        JogRelease();
    TFormVXFunc::hideEvent(event);
}

// Only notes the direction and starts the delay; the motion begins in JogTimerFired. FJogState is
// 2 from the press on, waiting time included, and 0 otherwise, so a second press during a jog is
// ignored.
void TfrmControl::JogDown(bool cw) {
    if (FJogState != 0)
        return;
    FJogState = 2;
    FJogCW = cw;
    JogTimer->start(JogDelayMs);
}

void TfrmControl::JogTimerFired() {
    JogTimer->stop();
    // Checked again because the jog may have ended, or the device been detached, since the press.
    if (FJogState != 2 || !FDevice)
        return;
    FJogCW ? FDevice->RunCW() : FDevice->RunCCW();
}

// Ends a jog in either phase. Stopping the timer first keeps a press released after, say, 100 ms
// from starting a run afterwards. The stop is sent even then, and without a device only the state
// is reset.
void TfrmControl::JogRelease() {
    JogTimer->stop();
    // Cleared before the device is called, so an event that arrives during the stop finds no jog
    // to end.
    FJogState = 0;
    if (FDevice)
        FDevice->StopSlow();
}
