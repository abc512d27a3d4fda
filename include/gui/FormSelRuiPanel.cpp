#include "FormSelRuiPanel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "ClsLocals.h"
#include "ClsTrace.h"
#include "QVErrors.h"

TfrmSelRuiPanel::TfrmSelRuiPanel(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmSelRuiPanel"));
    setWindowTitle(QStringLiteral("Select WorkSpace"));
    setFixedSize(591, 265);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    vst = new QTableWidget(0, 2, this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->setGeometry(8, 8, 575, 213);
    vst->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("WorkSpace Name")});
    vst->verticalHeader()->hide();
    vst->verticalHeader()->setDefaultSectionSize(25);
    vst->setColumnWidth(1, 500);
    vst->horizontalHeader()->setStretchLastSection(true);
    vst->setShowGrid(true);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setSelectionMode(QAbstractItemView::SingleSelection);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->viewport()->installEventFilter(this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(591 - 8 - 89, 265 - 8 - 29, 89, 29);
    btnOk->setAutoDefault(false);
    connect(vst, &QTableWidget::cellClicked, this, [this](int row, int) { FChosenIndex = row; });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (FChosenIndex >= 0)
            accept();
    });
}

void TfrmSelRuiPanel::SetLocals(TClsLocals* locals) {
    FLocals = locals;
    if (!locals)
        return;
    try {
        setWindowTitle(QString::fromStdString(locals->Text(lsMain, 80)));
        btnOk->setText(QString::fromStdString(locals->Text(lsMain, 67)));
        vst->setHorizontalHeaderLabels({QString::fromStdString(locals->Text(lsMain, 81)),
                                        QString::fromStdString(locals->Text(lsMain, 82))});
    } catch (const EArrayBounds& e) {
        QV_TRACE(2, "TfrmSelRuiPanel::SetLocals", "%s", e.what()); // the texts missing keep the design's
    }
}

void TfrmSelRuiPanel::AddName(const std::string& name) {
    FNames.Add(name);
    const int row = vst->rowCount();
    vst->insertRow(row);
    vst->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    vst->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(name)));
}

// A double-click on a row chooses it and closes with OK; off the rows it clears the choice.
bool TfrmSelRuiPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vst->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex at = vst->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        FChosenIndex = at.isValid() ? at.row() : -1;
        if (FChosenIndex >= 0)
            accept();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
