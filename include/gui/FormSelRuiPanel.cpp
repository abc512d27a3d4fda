/*
 * Shows a two-column table from which one row is picked, by a click and OK or by a double-click.
 * Both routes write FChosenIndex and accept only when it is 0 or more. AddName appends to FNames
 * and the table together, so a row number is also the index of its name.
 */
#include "FormSelRuiPanel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "ClsDialogKit.h"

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
    // Mouse events of an item view arrive at its viewport, so a filter on the table itself would
    // miss the double-click.
    vst->viewport()->installEventFilter(this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(591 - 8 - 89, 265 - 8 - 29, 89, 29);
    btnOk->setAutoDefault(false);
    // The choice outlives a dismissed dialog, so ChosenIndex counts only together with an accepted
    // result.
    connect(vst, &QTableWidget::cellClicked, this, [this](int row, int) { FChosenIndex = row; });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (FChosenIndex >= 0)
            accept();
    });
}

void TfrmSelRuiPanel::SetLocals(TClsLocals* locals) {
    FLocals = locals;
    setWindowTitle(MainText(locals, 80, windowTitle()));
    btnOk->setText(MainText(locals, 67, btnOk->text()));
    // The present titles serve as fallbacks, so the constructor must have created both header
    // items first.
    vst->setHorizontalHeaderLabels({MainText(locals, 81, vst->horizontalHeaderItem(0)->text()),
                                    MainText(locals, 82, vst->horizontalHeaderItem(1)->text())});
}

void TfrmSelRuiPanel::AddName(const std::string& name) {
    FNames.Add(name);
    // The count before the insertion is the new row's index: the first name gets row 0 and shows
    // 1.
    const int row = vst->rowCount();
    vst->insertRow(row);
    vst->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    vst->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(name)));
}

// A double-click on a row chooses it and closes with OK; off the rows it clears the choice.
bool TfrmSelRuiPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == vst->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex at = vst->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        // A double-click below the last row also drops a choice made earlier by a click, which
        // leaves OK without effect.
        FChosenIndex = at.isValid() ? at.row() : -1;
        if (FChosenIndex >= 0)
            accept();
        // The event stops here, so the table does not handle the double-click as well.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}
