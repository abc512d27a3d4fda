/*
 * Builds a three-page calculator form and moves texts between its edits and the calculation
 * functions. The constructor lays out each page with the TRows helper and connects each button to
 * its handler. A Calculate handler collects the input texts and direction choices, calls one
 * calculation and gives the outcome to Apply, which shows the messages and fills the output edits;
 * a Clear handler empties the same outputs and leaves the inputs alone. Nothing is parsed here:
 * numbers travel as text in both directions, along with the locale's decimal point where the
 * calculation takes one.
 */
#include "FormCalculator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ClsCalculator.h"
#include "FormMsg.h"

namespace {

// Rows of labelled edits, the label on the left and an optional unit text on the right.
class TRows {
public:
    // The edits and labels become children of the parent at once, but the grid starts without an
    // owner. The caller must add Layout() to a layout of the page, which then owns it. The TRows
    // object itself can go away afterwards.
    explicit TRows(QWidget* parent) : FParent(parent), FGrid(new QGridLayout) {
        FGrid->setHorizontalSpacing(6);
        FGrid->setVerticalSpacing(5);
        FGrid->setColumnStretch(1, 1);
    }
    QLineEdit* Edit(const char* name, const QString& label, const QString& text) {
        auto* e = new QLineEdit(text, FParent);
        e->setObjectName(name);
        Add(label, e);
        return e;
    }
    QLineEdit* Output(const char* name, const QString& label, const QString& unit = {}) {
        auto* e = new QLineEdit(FParent);
        e->setObjectName(name);
        e->setReadOnly(true);
        // Without a focus policy the Tab key passes over the outputs and goes from input to input.
        e->setFocusPolicy(Qt::NoFocus);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
        e->setPalette(p);
        Add(label, e);
        // Add has already moved FRow to the next row, so the unit belongs one row back. The first
        // field of a grid is put in row 0 and leaves FRow at 1, and its unit goes to row 0, column
        // 2.
        if (!unit.isEmpty())
            FGrid->addWidget(new QLabel(unit, FParent), FRow - 1, 2);
        return e;
    }
    QComboBox* Combo(const char* name, const QString& label, const QStringList& items) {
        auto* c = new QComboBox(FParent);
        c->setObjectName(name);
        c->addItems(items);
        // The second entry is preselected: "CW(FID)" or "CW" for a direction and "Enable" for
        // cbxFLS.
        c->setCurrentIndex(1);
        Add(label, c);
        return c;
    }
    // A thin line between the inputs and the outputs.
    void Gap() {
        auto* line = new QFrame(FParent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        // The line spans label, field and unit columns and uses up a row of its own, so the next
        // field starts below it.
        FGrid->addWidget(line, FRow++, 0, 1, 3);
    }
    QGridLayout* Layout() const { return FGrid; }

private:
    void Add(const QString& label, QWidget* w) {
        auto* l = new QLabel(label, FParent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(w);
        // FRow is raised only with the second widget, so that the label and its field share one
        // row.
        FGrid->addWidget(l, FRow, 0);
        FGrid->addWidget(w, FRow++, 1);
    }
    QWidget* FParent;
    QGridLayout* FGrid;
    int FRow = 0;
};

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumWidth(100);
    return b;
}

QHBoxLayout* Buttons(QPushButton* calc, QPushButton* clear) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(calc);
    row->addWidget(clear);
    return row;
}

std::string Str(const QLineEdit* e) {
    return e->text().toStdString();
}

// The calculations take the decimal point as a single char. A locale with a comma gives ','; a
// separator that is longer than one character or outside ASCII falls back to '.'.
char DecimalPoint() {
    const QString p = QLocale().decimalPoint();
    return p.size() == 1 && p[0].unicode() < 0x80 ? char(p[0].unicode()) : '.';
}

} // namespace

TfrmCalculator::TfrmCalculator(QWidget* owner) : TFormVXFunc(owner) {
    setObjectName("frmCalculator");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle("Motion Calculator");
    setFixedSize(634, 448);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(6, 6, 6, 6);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setDocumentMode(true);
    // Tabs drawn as buttons.
    PageControl->setStyleSheet(
        "QTabBar::tab { border: 1px solid #8a8a8a; border-radius: 3px; padding: 5px 14px; margin: 2px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #dcdcdc); }"
        "QTabBar::tab:selected { background: #c9d9ef; border-color: #4a6ea9; }"
        "QTabWidget::pane { border: none; }");
    box->addWidget(PageControl);

    // Output PPS
    auto* pps = new QWidget;
    {
        auto* v = new QVBoxLayout(pps);
        v->setContentsMargins(60, 24, 60, 12);
        // A builder for this block only; the widgets and the grid it made live on in the page.
        TRows rows(pps);
        ebxSpeedMultiplierPPS = rows.Edit("ebxSpeedMultiplierPPS", "Speed Multiplier :", "10");
        ebxAccelRatePPS = rows.Edit("ebxAccelRatePPS", "Acceleration Rate :", "400");
        ebxStSpeedPPS = rows.Edit("ebxStSpeedPPS", "Start Speed :", "50");
        ebxDrSpeedPPS = rows.Edit("ebxDrSpeedPPS", "Drive Speed :", "10");
        rows.Gap();
        ebxPPS = rows.Output("ebxPPS", "PPS", "(pps)");
        ebxTime = rows.Output("ebxTime", "Time for Start Speed to Drive Speed", "(sec)");
        v->addLayout(rows.Layout());
        v->addStretch(1);
        btnOutPPSCal = Button(pps, "btnOutPPSCal", "Calculate");
        btnOutPPSClear = Button(pps, "btnOutPPSClear", "Clear Result");
        v->addLayout(Buttons(btnOutPPSCal, btnOutPPSClear));
    }
    PageControl->addTab(pps, "Output PPS");

    // Circle Interpolation: two sections side by side.
    auto* circle = new QWidget;
    {
        auto* h = new QHBoxLayout(circle);
        h->setContentsMargins(4, 8, 4, 4);
        auto* left = new QGroupBox(" Angle -> End Position", circle);
        left->setObjectName("grpAngleToEndP");
        auto* lv = new QVBoxLayout(left);
        TRows a(left);
        ebxCoorXIn = a.Edit("ebxCoorXIn", "X Axis Center Position :", "1000");
        ebxCoorYIn = a.Edit("ebxCoorYIn", "Y Axis Center Position :", "1000");
        ebxAngleIn = a.Edit("ebxAngleIn", "Angle :", "360");
        // The order of the entries matters: the handlers read index 1 as clockwise, so a new or
        // moved entry would change the direction that is calculated.
        cbxDirectionIn = a.Combo("cbxDirectionIn", "Direction :", {"CCW(RID)", "CW(FID)"});
        a.Gap();
        ebxRadiusOut = a.Output("ebxRadiusOut", "Radius :");
        ebxCenterXOut = a.Output("ebxCenterXOut", "X Axis Center Position :");
        ebxCenterYOut = a.Output("ebxCenterYOut", "Y Axis Center Position :");
        ebxEndXOut = a.Output("ebxEndXOut", "X Axis End Position :");
        ebxEndYOut = a.Output("ebxEndYOut", "Y Axis End Position :");
        lv->addLayout(a.Layout());
        lv->addStretch(1);
        btnAngleToEndPCal = Button(left, "btnAngleToEndPCal", "Calculate");
        btnAngleToEndPClear = Button(left, "btnAngleToEndPClear", "Clear Result");
        lv->addLayout(Buttons(btnAngleToEndPCal, btnAngleToEndPClear));
        h->addWidget(left);

        auto* right = new QGroupBox(" End Position -> Angle", circle);
        right->setObjectName("grpEndPToAngle");
        auto* rv = new QVBoxLayout(right);
        TRows e(right);
        ebxCenterXIn = e.Edit("ebxCenterXIn", "X Axis Center Position :", "1000");
        ebxCenterYIn = e.Edit("ebxCenterYIn", "Y Axis Center Position :", "1000");
        ebxEndXIn = e.Edit("ebxEndXIn", "X Axis End Position :", "1000");
        ebxEndYIn = e.Edit("ebxEndYIn", "Y Axis End Position :", "1000");
        cbxDirectionIn2 = e.Combo("cbxDirectionIn2", "Direction :", {"CCW(RID)", "CW(FID)"});
        e.Gap();
        ebxRadiusOut2 = e.Output("ebxRadiusOut2", "Radius :");
        ebxCenterXOut2 = e.Output("ebxCenterXOut2", "X Axis Center Position :");
        ebxCenterYOut2 = e.Output("ebxCenterYOut2", "Y Axis Center Position :");
        ebxAngleOut2 = e.Output("ebxAngleOut2", "Angle :");
        rv->addLayout(e.Layout());
        rv->addStretch(1);
        btnEndPToAngleCal = Button(right, "btnEndPToAngleCal", "Calculate");
        btnEndPToAngleClear = Button(right, "btnEndPToAngleClear", "Clear Result");
        rv->addLayout(Buttons(btnEndPToAngleCal, btnEndPToAngleClear));
        h->addWidget(right);
    }
    PageControl->addTab(circle, "Circle Interpolation");

    // Manual Deceleration Point: the speeds on the left, the move on the right.
    auto* mdp = new QWidget;
    {
        auto* v = new QVBoxLayout(mdp);
        v->setContentsMargins(8, 16, 8, 8);
        auto* h = new QHBoxLayout;
        h->setSpacing(24);
        // Two builders share the page as parent, but each has a grid and a row count of its own,
        // which keeps the columns of the two sides independent.
        TRows s(mdp);
        ebxSpeedMultiplier = s.Edit("ebxSpeedMultiplier", "Speed Multiplier :", "10");
        ebxAccelRate = s.Edit("ebxAccelRate", "Acceleration Rate :", "400");
        ebxDecelRate = s.Edit("ebxDecelRate", "Deceleration Rate :", "400");
        ebxStartSpeed = s.Edit("ebxStartSpeed", "Start Speed :", "50");
        ebxDriveSpeed = s.Edit("ebxDriveSpeed", "Drive Speed :", "10");
        cbxFLS = s.Combo("cbxFLS", "Fiexd Line Speed :", {"Disable", "Enable"});
        TRows m(mdp);
        ebxCenterX = m.Edit("ebxCenterX", "X Axis Center Position :", "1000");
        ebxCenterY = m.Edit("ebxCenterY", "Y Axis Center Position :", "1000");
        ebxEndX = m.Edit("ebxEndX", "X Axis End Position :", "1000");
        ebxEndY = m.Edit("ebxEndY", "Y Axis End Position :", "1000");
        cbxDirection = m.Combo("cbxDirection", "Direction :", {"CCW", "CW"});
        h->addLayout(s.Layout());
        h->addLayout(m.Layout());
        // The left grid has six rows and the right one five. Aligned to the top, both keep their
        // natural row spacing; otherwise the shorter one would be stretched and its rows would no
        // longer line up with the left.
        h->setAlignment(s.Layout(), Qt::AlignTop);
        h->setAlignment(m.Layout(), Qt::AlignTop);
        v->addLayout(h);
        auto* outs = new QHBoxLayout;
        TRows o(mdp);
        o.Gap();
        ebxChangedSpeed = o.Output("ebxChangedSpeed", "Changed Drive Speed :");
        ebxMDP = o.Output("ebxMDP", "Manual Deceleration Point :");
        outs->addStretch(1);
        // Stretch factors of 1, 3 and 1 centre the outputs and give them about three fifths of the
        // width.
        outs->addLayout(o.Layout(), 3);
        outs->addStretch(1);
        v->addSpacing(12);
        v->addLayout(outs);
        v->addStretch(1);
        btnMDPCal = Button(mdp, "btnMDPCal", "Calculate");
        btnMDPClear = Button(mdp, "btnMDPClear", "Clear Result");
        v->addLayout(Buttons(btnMDPCal, btnMDPClear));
    }
    PageControl->addTab(mdp, "Manual Deceleration Point");

    const auto on = [this](QPushButton* b, void (TfrmCalculator::*handler)()) {
        // The form is the context object of the connection, so the connection ends when the form
        // is destroyed. The handler pointer is captured by value because it is a parameter of a
        // helper that has returned by the time of the click.
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(btnOutPPSCal, &TfrmCalculator::btnOutPPSCalClick);
    on(btnOutPPSClear, &TfrmCalculator::btnOutPPSClearClick);
    on(btnAngleToEndPCal, &TfrmCalculator::btnAngleToEndPCalClick);
    on(btnAngleToEndPClear, &TfrmCalculator::btnAngleToEndPClearClick);
    on(btnEndPToAngleCal, &TfrmCalculator::btnEndPToAngleCalClick);
    on(btnEndPToAngleClear, &TfrmCalculator::btnEndPToAngleClearClick);
    on(btnMDPCal, &TfrmCalculator::btnMDPCalClick);
    on(btnMDPClear, &TfrmCalculator::btnMDPClearClick);
}

// Only the pointer to the texts is kept, so the list must outlive the form or be replaced by
// another call. The texts are looked up when a message is shown; the captions of the form stay as
// built. An empty font name leaves the font as it is.
void TfrmCalculator::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    FTexts = texts;
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
}

// Works for a window that is already open as well: it is centred again and brought to the front.
// With a null form the position is left alone.
void TfrmCalculator::ShowAt(QWidget* mainForm) {
    if (mainForm) {
        const QRect r = mainForm->window()->frameGeometry();
        // The frame of the whole top-level window counts, even when a child widget is passed. For
        // a frame centred at (500, 400) and this form of 634 by 448, the corner goes to (183,
        // 176).
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::show();
    raise();
    activateWindow();
}

// Positions link the two lists: the first calculated value goes to the first edit, and so on,
// which means that each handler must list its edits in the order in which its calculation returns
// them. The messages come first, so the old results are still in place while they are read.
void TfrmCalculator::Apply(const TCalcOutcome& outcome, const std::vector<QLineEdit*>& outputs) {
    for (int n : outcome.Messages) {
        QString text = Entry(FTexts, n);
        // A number without a text still says something: 12 would show "Calculator message 12".
        if (text.isEmpty())
            text = QString("Calculator message %1").arg(n);
        const QString ok = Entry(FTexts, 66);
        ShowMsgBox(text.toStdString(), ok.isEmpty() ? "OK" : ok.toStdString());
    }
    // Stops at the shorter list. A slot without a value leaves its edit as it was, so an earlier
    // result can stay next to a message; only a Clear button empties it.
    for (size_t i = 0; i < outputs.size() && i < outcome.Outputs.size(); ++i)
        if (outcome.Outputs[i])
            outputs[i]->setText(QString::fromStdString(*outcome.Outputs[i]));
}

void TfrmCalculator::btnOutPPSCalClick() {
    Apply(CalcOutputPps(
              {Str(ebxSpeedMultiplierPPS), Str(ebxAccelRatePPS), Str(ebxStSpeedPPS), Str(ebxDrSpeedPPS)},
              DecimalPoint()),
          {ebxPPS, ebxTime});
}

void TfrmCalculator::btnOutPPSClearClick() {
    ebxPPS->clear();
    ebxTime->clear();
}

// Passes on the texts as typed, with the direction as a flag that is true for the second entry.
// The five outputs are radius, centre X and Y, and end X and Y, in this order.
void TfrmCalculator::btnAngleToEndPCalClick() {
    Apply(CalcAngleToEnd(
              {Str(ebxCoorXIn), Str(ebxCoorYIn), Str(ebxAngleIn), cbxDirectionIn->currentIndex() == 1},
              DecimalPoint()),
          {ebxRadiusOut, ebxCenterXOut, ebxCenterYOut, ebxEndXOut, ebxEndYOut});
}

void TfrmCalculator::btnAngleToEndPClearClick() {
    for (QLineEdit* e : {ebxRadiusOut, ebxCenterXOut, ebxCenterYOut, ebxEndXOut, ebxEndYOut})
        e->clear();
}

// The reverse of the left section: from centre and end position to the angle. It has its own
// direction box, so the choices of the two sections do not affect each other.
void TfrmCalculator::btnEndPToAngleCalClick() {
    Apply(CalcEndToAngle({Str(ebxCenterXIn), Str(ebxCenterYIn), Str(ebxEndXIn), Str(ebxEndYIn),
                          cbxDirectionIn2->currentIndex() == 1},
                         DecimalPoint()),
          {ebxRadiusOut2, ebxCenterXOut2, ebxCenterYOut2, ebxAngleOut2});
}

void TfrmCalculator::btnEndPToAngleClearClick() {
    for (QLineEdit* e : {ebxRadiusOut2, ebxCenterXOut2, ebxCenterYOut2, ebxAngleOut2})
        e->clear();
}

void TfrmCalculator::btnMDPCalClick() {
    // The nine texts are assigned by position, so their order must stay that of the members of
    // TDecelPointTexts. A swap would still compile, since they all have the same type. The two
    // flags are set by name below.
    TDecelPointTexts in{Str(ebxSpeedMultiplier), Str(ebxAccelRate),  Str(ebxDecelRate),
                        Str(ebxStartSpeed),      Str(ebxDriveSpeed), Str(ebxCenterX),
                        Str(ebxCenterY),         Str(ebxEndX),       Str(ebxEndY)};
    in.Clockwise = cbxDirection->currentIndex() == 1;
    in.FixedLineSpeed = cbxFLS->currentIndex() == 1;
    // Unlike the other two pages' calculations, this one is given no decimal point.
    Apply(CalcDecelPoint(in), {ebxChangedSpeed, ebxMDP});
}

void TfrmCalculator::btnMDPClearClick() {
    ebxChangedSpeed->clear();
    ebxMDP->clear();
}
