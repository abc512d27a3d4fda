/*
 * Builds a fixed-size dialog around a multi-select list, replaces its texts and font on request,
 * and reads the picked rows back as strings.
 */
#include "FormDelLayoutList.h"

#include "FormMsg.h"

#include <QListWidget>
#include <QPushButton>

TfrmDelLayoutList::TfrmDelLayoutList(QWidget* owner, TDialogBuild build)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                         (build == TDialogBuild::Motion ? Qt::WindowStaysOnTopHint : Qt::Widget)) {
    if (build == TDialogBuild::Motion)
        setWindowTitle(QStringLiteral("Delete Layout"));
    setObjectName(QStringLiteral("frmDelLayoutList"));
    setFixedSize(220, 190);
    lstLayout = new QListWidget(this);
    lstLayout->setObjectName(QStringLiteral("lstLayout"));
    lstLayout->setGeometry(8, 8, 203, 137);
    lstLayout->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OnEnterKey(lstLayout, [this] { accept(); });
    AddOkCancel(this, btnOk, btnCancel, QStringLiteral("Ok"), QRect(40, 153, 80, 29), QRect(131, 153, 80, 29));
}

void TfrmDelLayoutList::SetLocals(TClsLocals* locals, const QString& fontName,
                                  const TTList<std::string>* texts) {
    FLocals = locals;
    SetFormFontName(this, fontName);
    // The current texts go in as fallbacks, so this relies on the constructor having set the
    // captions first.
    setWindowTitle(ListText(texts, 238, windowTitle()));
    btnOk->setText(ListText(texts, 66, btnOk->text()));
    btnCancel->setText(ListText(texts, 67, btnCancel->text()));
}

std::vector<std::string> TfrmDelLayoutList::SelectedNames() const {
    std::vector<std::string> names;
    // Walking by row gives list order whatever the order of the clicks: with rows A, B, C and C
    // picked before A, the result is A, C. With nothing selected the vector is empty.
    for (int i = 0; i < lstLayout->count(); ++i)
        if (lstLayout->item(i)->isSelected())
            names.push_back(lstLayout->item(i)->text().toStdString());
    return names;
}

