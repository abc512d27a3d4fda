/*
 * Builds a small dialog in which a preset list writes time patterns into a free text field. The
 * preset's index ties everything together: the pattern table, the built-in captions and the table
 * of translated texts share one order, so a change to one needs the same change in the others. The
 * caller reads the pattern back from the field, never from the list, so a typed pattern counts as
 * much as a preset.
 */
#include "FormUserFormatTT.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClsLensLocals.h"
#include "ClsWindowWidgets.h"

namespace lens {

// In these patterns nn is the minute, because mm is the month: "mm.dd hh:nn" is month, day, hour,
// minute.
const char* const TfrmUserFormatTT::PresetFormats[Presets] = {
    "dd.hh.nn", "dd.hh.nn.ss", "hh.nn",       "hh.nn.ss",
    "nn.ss",    "nn.ss.zzz",   "mm.dd hh:nn", "yyyy.mm.dd hh:nn:ss"};

TfrmUserFormatTT::TfrmUserFormatTT(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmUserFormatTT"));
    setWindowTitle(QStringLiteral("User Format"));
    resize(435, 134);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    lbTimeTypeLabel = new QLabel(QStringLiteral("시간형식"), this);
    lbTimeType = new QLineEdit(QStringLiteral("hh.nn"), this);
    lbTimeType->setObjectName(QStringLiteral("lbTimeType"));
    lbTimeTypeLabel->setBuddy(lbTimeType);
    row->addWidget(lbTimeTypeLabel);
    row->addWidget(lbTimeType, 1);
    layout->addLayout(row);
    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    const char* const designed[Presets] = {
        "일시분(dd.hh.nn)", "일시분초(dd.hh.nn.ss)", "시분(hh.nn)",           "시분초(hh.nn.ss)",
        "분초(nn.ss)",      "분초밀리초(nn.ss.zzz)", "월일시분(mm.dd hh:nn)", "년월일시분(yyyy.mm.dd hh:nn)"};
    for (const char* item : designed)
        cbxType->addItem(QString::fromUtf8(item));
    cbxType->setCurrentIndex(0);
    layout->addWidget(cbxType);
    layout->addStretch(1);
    layout->addLayout(
        OkCancelRow(this, QStringLiteral("OK"), QStringLiteral("Cancel"), true, btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires on the user's pick only, and also when the same entry is picked again;
    // setting the index in code leaves a typed pattern alone.
    connect(cbxType, &QComboBox::activated, this, &TfrmUserFormatTT::cbxTypeChange);
}

void TfrmUserFormatTT::setLocals(const TClsLocals* locals) {
    FLocals = locals;
    if (!locals)
        return;
    const TTList<std::string>& spread = locals->GetSpreadList();
    const TTList<std::string>& graph = locals->GetGraphList();
    // A missing or empty text keeps the caption already shown.
    auto text = [](const TTList<std::string>& list, int index, const QString& fallback) {
        const std::string* t = TextAt(list, index);
        return t && !t->empty() ? QString::fromStdString(*t) : fallback;
    };
    setWindowTitle(text(spread, 18, windowTitle()));
    lbTimeTypeLabel->setText(text(spread, 1, lbTimeTypeLabel->text()));
    btnOk->setText(text(graph, 28, btnOk->text()));
    btnCancel->setText(text(graph, 29, btnCancel->text()));
    // Entry i takes Spread text items[i]: entry 1 takes text 11, entry 2 text 6.
    const int items[Presets] = {5, 11, 6, 7, 8, 9, 10, 17};
    const int chosen = cbxType->currentIndex();
    for (int i = 0; i < Presets; ++i)
        cbxType->setItemText(i, text(spread, items[i], cbxType->itemText(i)));
    cbxType->setCurrentIndex(chosen);
}

void TfrmUserFormatTT::cbxTypeChange() {
    const int index = cbxType->currentIndex();
    // With no entry chosen the index is -1 and the pattern stays; index 3 writes "hh.nn.ss".
    if (index >= 0 && index < Presets)
        lbTimeType->setText(QString::fromLatin1(PresetFormats[index]));
}

QString TfrmUserFormatTT::FormatText() const {
    return lbTimeType->text();
}

void TfrmUserFormatTT::SetFormatText(const QString& text) {
    lbTimeType->setText(text);
}

} // namespace lens
