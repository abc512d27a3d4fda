/*
 * Shows a fixed-size dialog with two painted entries and keeps the row the user picks. The
 * constructor builds the controls in code and connects the list and the buttons. A click stores
 * the row in FChosen and enables OK, while a double-click stores it and accepts at once. Cancel
 * leaves FChosen as it is, so ChosenIndex() counts as a decision only together with an accepted
 * dialog result.
 */
#include "FormProjectNew.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClsGradientPanel.h"

namespace {
// The pictures of the two items: a blank sheet, and a sheet with a wand.
QPixmap ItemPicture(bool wizard) {
    QPixmap picture(48, 48);
    // A new pixmap has undefined contents, so it is cleared first; the area outside the sheet then
    // stays see-through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 80, 120), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10.5, 5.5, 26, 36));
    if (wizard) {
        p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 38), QPointF(38, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 190, 30));
        // Tips and inner corners alternate around a centre near (38, 18); drawPolygon joins the
        // tenth point back to the first.
        const QPointF star[] = {{38, 9},  {40.5, 15}, {47, 16}, {42, 20}, {43.5, 26},
                                {38, 23}, {32.5, 26}, {34, 20}, {29, 16}, {35.5, 15}};
        p.drawPolygon(star, 10);
    } else {
        p.setPen(QPen(QColor(170, 180, 200), 1));
        // Gives lines at y = 13, 18, 23, 28 and 33, inside the sheet, which spans 5.5 to 41.5.
        for (int y = 13; y < 38; y += 5)
            p.drawLine(QPointF(15, y), QPointF(32, y));
    }
    return picture;
}
} // namespace

TfrmProjectNew::TfrmProjectNew(QWidget* owner) : QDialog(owner) {
    setObjectName("frmProjectNew");
    setWindowTitle("New Project");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    pnlTitle = new TGradientPanel(0x00FFFFFF, 0x00E7E7E7, this);
    pnlTitle->setObjectName("pnlTitle");
    pnlTitle->setFixedHeight(34);
    auto* titleLayout = new QHBoxLayout(pnlTitle);
    auto* title = new QLabel("New Project", pnlTitle);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    titleLayout->addWidget(title);
    layout->addWidget(pnlTitle);

    LMDImageListBox1 = new QListWidget(this);
    LMDImageListBox1->setObjectName("LMDImageListBox1");
    LMDImageListBox1->setIconSize(QSize(48, 48));
    LMDImageListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LMDImageListBox1->setStyleSheet("QListWidget::item { border-bottom: 1px solid #c8c8c8; }");
    const char* texts[] = {"빈 프로젝트", "프로젝트 마법사"};
    for (int i = 0; i < 2; ++i) {
        // The row number is the answer ChosenIndex() returns, so the order of the texts must match
        // EmptyProject (0) and ProjectWizard (1).
        auto* item = new QListWidgetItem(QIcon(ItemPicture(i == ProjectWizard)), QString::fromUtf8(texts[i]));
        item->setSizeHint(QSize(0, ItemHeight));
        LMDImageListBox1->addItem(item);
    }
    connect(LMDImageListBox1, &QListWidget::itemClicked, this, &TfrmProjectNew::ItemClicked);
    connect(LMDImageListBox1, &QListWidget::itemDoubleClicked, this, &TfrmProjectNew::ItemDoubleClicked);
    auto* listLayout = new QHBoxLayout;
    listLayout->setContentsMargins(8, 0, 8, 0);
    listLayout->addWidget(LMDImageListBox1);
    layout->addLayout(listLayout, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    btnOk = new QPushButton(QString::fromUtf8("확인"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setEnabled(false);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    LMDButton2 = new QPushButton(QString::fromUtf8("취소"), this);
    LMDButton2->setObjectName("LMDButton2");
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btnOk);
    buttons->addWidget(LMDButton2);
    layout->addLayout(buttons);
    // The owner may be a nested widget, so its top-level window is used, whose geometry is in
    // screen coordinates. The size was fixed above, so rect().center() is already final: (179,
    // 139) for 360 x 280.
    if (owner)
        move(owner->window()->geometry().center() - rect().center());
}

TfrmProjectNew::~TfrmProjectNew() = default;

void TfrmProjectNew::ItemClicked(QListWidgetItem* item) {
    // row() gives -1 for an item that is not in the list, and OK then stays disabled.
    FChosen = LMDImageListBox1->row(item);
    btnOk->setEnabled(FChosen >= 0);
}

void TfrmProjectNew::ItemDoubleClicked(QListWidgetItem* item) {
    FChosen = LMDImageListBox1->row(item);
    if (FChosen >= 0)
        accept();
}
