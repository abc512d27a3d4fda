/*
 * Asks for confirmation before a project is opened: it shows the path, offers one tick box and has
 * a single button. The caller sets the path and, if wanted, its own texts before running the
 * dialog, then reads the dialog result and cbxIncludeTags. The texts given in the constructor
 * stand until the setters replace them.
 */
#include "FormProjectOpenMode.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lens {

TfrmProjectOpenMode::TfrmProjectOpenMode(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmProjectOpenMode"));
    setWindowTitle(QStringLiteral("Project Open Mode"));
    // Removes only the title bar's help button and keeps the other window flags as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(QStringLiteral("Project File"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    layout->addWidget(lblTitle);
    lbProjectFile = new QLabel(this);
    lbProjectFile->setObjectName(QStringLiteral("lbProjectFile"));
    lbProjectFile->setAlignment(Qt::AlignCenter);
    // A long path takes more lines instead of widening the dialog.
    lbProjectFile->setWordWrap(true);
    lbProjectFile->setMinimumWidth(320);
    layout->addWidget(lbProjectFile);
    cbxIncludeTags = new QCheckBox(QStringLiteral("include Tags"), this);
    cbxIncludeTags->setObjectName(QStringLiteral("cbxIncludeTags"));
    cbxIncludeTags->setChecked(false);
    layout->addWidget(cbxIncludeTags);
    lblIncludeHint = new QLabel(QStringLiteral("Tick include Tags to open the project's data files again and "
                                               "bring back the channels of its windows."),
                                this);
    lblIncludeHint->setObjectName(QStringLiteral("lblIncludeHint"));
    lblIncludeHint->setWordWrap(true);
    layout->addWidget(lblIncludeHint);
    auto* row = new QHBoxLayout;
    row->addStretch();
    btnOk = new QPushButton(QStringLiteral("확인"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter accepts the dialog even when the button has not been focused.
    btnOk->setDefault(true);
    row->addWidget(btnOk);
    row->addStretch();
    layout->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmProjectOpenMode::SetProjectFile(const QString& path) {
    lbProjectFile->setText(path);
}

void TfrmProjectOpenMode::SetTexts(const QString& ok, const QString& includeHint) {
    // A null QString counts as empty too, so a caller can replace one text and leave the other as
    // it is.
    if (!ok.isEmpty())
        btnOk->setText(ok);
    if (!includeHint.isEmpty())
        lblIncludeHint->setText(includeHint);
}

} // namespace lens
