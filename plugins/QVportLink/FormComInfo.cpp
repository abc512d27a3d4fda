/*
 * Builds the serial port information form on top of TfrmInfo: a port search row, nine numbered pin
 * markers and the list of pin descriptions. The constructor creates the widgets and adds them to
 * the base form's first tab. Each show refills the port list from the ClsInterface behind
 * Interface, then applies the language texts. Hovering over a marker goes through the event
 * filter, which uses the marker's "tag" property to find the description to highlight. Markers,
 * descriptions and tags therefore share one index, 0 to 8.
 */
#include "FormComInfo.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "ClsInterface.h"

namespace {
constexpr const char* PinTexts[TfrmComInfo::PinCount] = {
    "1. DCD :  Data Carrier Detect", "2. RXD : Receive Data",    "3. TXD : Transmitted Data",
    "4. DTR : Data Terminal Ready",  "5. GND : Signal Ground",   "6. DSR : Data Set Ready",
    "7. RTS : Request to Send",      "8. RI  : Ring Indicator",  "9. CTS : Clear To Send"};
constexpr int PlainSize = 8;
constexpr int HighlightSize = 10;
// The language texts the form takes, and how many must be loaded before it takes any.
constexpr std::size_t FirstFormText = 30;
constexpr std::size_t FormTextsNeeded = 44;

// Changes copies of the label's own palette and font, so everything except text colour and point
// size stays as it was.
void SetPinLook(QLabel* label, Qt::GlobalColor colour, int size) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(size);
    label->setFont(font);
}
} // namespace

TfrmComInfo::TfrmComInfo(const TPinzLibrary& library, QWidget* owner) : TfrmInfo(library, owner) {
    auto* page = nbTab->widget(0);
    // The cast is unchecked: the base constructor must have given page 0 a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(page->layout());

    btnSearch = new QPushButton("Search Port");
    btnSearch->setObjectName("btnSearch");
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    pnlNum = new QLabel("0");
    pnlNum->setObjectName("pnlNum");
    pnlNum->setAlignment(Qt::AlignCenter);
    pnlNum->setFrameShape(QFrame::StyledPanel);
    pnlNum->setMinimumWidth(32);
    cbxPort = new QComboBox;
    cbxPort->setObjectName("cbxPort");
    auto* search = new QHBoxLayout;
    search->addWidget(btnSearch);
    search->addWidget(pnlNum);
    search->addWidget(cbxPort, 1);

    auto* markers = new QHBoxLayout;
    for (int i = 0; i < PinCount; ++i) {
        QLabel* marker = new QLabel(QString::number(i + 1));
        marker->setObjectName(QString("Label%1").arg(17 + i));
        // Object names run from Label17 to Label25, while the tag holds the plain index: the
        // marker showing 6 is Label22 with tag 5.
        marker->setProperty("tag", i);
        marker->setCursor(Qt::PointingHandCursor);
        marker->setAlignment(Qt::AlignCenter);
        SetPinLook(marker, Qt::red, PlainSize);
        // QLabel has no hover signal, so enter and leave events are caught by this form's
        // eventFilter.
        marker->installEventFilter(this);
        markers->addWidget(marker);
        Markers[std::size_t(i)] = marker;
    }
    auto* pins = new QGridLayout;
    for (int i = 0; i < PinCount; ++i) {
        QLabel* pin = new QLabel(PinTexts[i]);
        pin->setObjectName(QString("lbPin%1").arg(i + 1));
        SetPinLook(pin, Qt::black, PlainSize);
        // Fills column by column, five rows deep: index 4 lands in row 4, column 0, and index 5 in
        // row 0, column 1.
        pins->addWidget(pin, i % 5, i / 5);
        Pins[std::size_t(i)] = pin;
    }

    lbHardware = Header("lbHardware", "  Hardware Information");
    lbPinout = Header("lbPinout", "Pinout and Signals");
    // Below the serial-port header: the search, then the connector with its markers and the pins.
    layout->insertLayout(1, search);
    // Position 2 counts the search row just inserted at 1, so these two inserts must keep their
    // order.
    layout->insertWidget(2, lbHardware);
    layout->addLayout(markers);
    layout->addWidget(lbPinout);
    layout->addLayout(pins);
}

// Copies its look from Label15, which must exist before this is called.
QLabel* TfrmComInfo::Header(const char* name, const char* text) {
    auto* header = new QLabel(text);
    header->setObjectName(name);
    header->setFont(Label15->font());
    header->setPalette(Label15->palette());
    header->setAutoFillBackground(true);
    return header;
}

void TfrmComInfo::btnSearchClick() {
    btnSearch->setEnabled(false);
    cbxPort->clear();
    if (auto* port = dynamic_cast<ClsInterface*>(Interface))
        for (const std::string& entry : port->PortEntries())
            cbxPort->addItem(QString::fromStdString(entry));
    // An empty list, also the result when Interface is no ClsInterface, selects nothing and shows
    // a count of 0.
    cbxPort->setCurrentIndex(cbxPort->count() > 0 ? 0 : -1);
    pnlNum->setText(QString::number(cbxPort->count()));
    btnSearch->setEnabled(true);
}

void TfrmComInfo::Label17MouseEnter(int tag) {
    if (tag >= 0 && tag < PinCount)
        SetPinLook(Pins[std::size_t(tag)], Qt::red, HighlightSize);
}

void TfrmComInfo::Label17MouseLeave(int tag) {
    if (tag >= 0 && tag < PinCount)
        SetPinLook(Pins[std::size_t(tag)], Qt::black, PlainSize);
}

bool TfrmComInfo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QVariant tag = watched->property("tag");
        if (tag.isValid()) {
            if (event->type() == QEvent::Enter)
                Label17MouseEnter(tag.toInt());
            else
                Label17MouseLeave(tag.toInt());
        }
    }
    // The event is passed on even after a highlight, so the label still gets its normal handling.
    return TfrmInfo::eventFilter(watched, event);
}

void TfrmComInfo::showEvent(QShowEvent* event) {
    TfrmInfo::showEvent(event);
    btnSearchClick();
    ApplyLanguage();
}

void TfrmComInfo::ApplyLanguage() {
    auto* port = dynamic_cast<ClsInterface*>(Interface);
    // The highest index read below is 43, so 44 entries are needed; with fewer, no text is
    // changed.
    if (!port || port->Texts().size() < FormTextsNeeded)
        return;
    const std::vector<std::string>& texts = port->Texts();
    auto text = [&](std::size_t index) { return QString::fromStdString(texts[index]); };
    setWindowTitle(text(FirstFormText));
    Label15->setText(text(31));
    btnSearch->setText(text(32));
    lbHardware->setText(text(33));
    lbPinout->setText(text(34));
    TabSet1->setTabText(0, text(35));
    TabSet1->setTabText(1, text(36));
    // Label1 to Label4 take texts 37 to 40; a label that isn't found is skipped.
    for (int i = 0; i < 4; ++i)
        if (auto* label = findChild<QLabel*>(QString("Label%1").arg(i + 1)))
            label->setText(text(37 + std::size_t(i)));
    edtInfo0->setText(text(41));
    edtInfo1->setText(text(42));
    edtInfo4->setText(text(43));
}
