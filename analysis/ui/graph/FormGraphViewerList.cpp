/*
 * Builds a dialog with a list, four text fields and an OK / Cancel pair; the input stays in the
 * public widgets, where the code that opened the dialog can read it. Nothing here fills the list.
 * Once the controls exist, the constructor makes the dialog the event filter of its child widgets,
 * so Escape cancels whichever of them has the focus.
 */
#include "FormGraphViewerList.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lens {

TfrmGraphViewerList::TfrmGraphViewerList(QWidget* owner) : QDialog(owner) {
    setObjectName(QString::fromLatin1(DialogName));
    setWindowTitle(QStringLiteral("Report Config"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Select Graph Viewer"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(ListBox1, 1);
    auto* form = new QFormLayout;
    // The name argument becomes the Qt object name, by which the field can be found or styled;
    // text is its starting content.
    auto edit = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtReportNo = edit("edtReportNo", "");
    edtComment = edit("edtComment", "");
    edtGraphTitle = edit("edtGraphTitle", "Record Graph");
    edtCalTitle = edit("edtCalTitle", "Calculated Data");
    form->addRow(QStringLiteral("Report No"), edtReportNo);
    form->addRow(QStringLiteral("Comment"), edtComment);
    form->addRow(QStringLiteral("Report Title"), edtGraphTitle);
    form->addRow(QStringLiteral("Grid Title"), edtCalTitle);
    column->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    column->addLayout(buttons);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // The form sees the keys before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Measured only now that the layout is complete. 484 x 352 is the least size: a hint of 520 x
    // 300 gives a fixed 520 x 352, so larger fonts are not cut off.
    const QSize hint = sizeHint();
    setFixedSize(std::max(484, hint.width()), std::max(352, hint.height()));
}

TfrmGraphViewerList::~TfrmGraphViewerList() = default;

bool TfrmGraphViewerList::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key, so the focused control does not act on it as well. Other
    // events take the normal path.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lens
