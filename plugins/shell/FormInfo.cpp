/*
 * Builds a dialog with a tab bar above a stack of two pages and fills it with a plug-in's texts.
 * The constructor makes all widgets from the library's constants; SetInfo and SetTexts only change
 * what those widgets show, so both can be called again at any time. Tab bar and stack are joined
 * by index alone, and SetTexts finds the four captions by object name, so page order and names are
 * part of how the form works.
 */
#include "FormInfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "PinzQV.h"
#include "_HPinDevice.h"

namespace {
QLineEdit* ReadOnlyEdit(const char* name, bool bold = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    if (bold) {
        QFont font = edit->font();
        font.setBold(true);
        edit->setFont(font);
    }
    return edit;
}

QLabel* NamedLabel(const char* name, const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    return label;
}
} // namespace

TfrmInfo::TfrmInfo(const TPinzLibrary& library, QWidget* owner) : QDialog(owner) {
    setObjectName("frmInfo");
    setWindowTitle(QString::fromUtf8(library.Form.Caption));
    resize(library.Form.Width, library.Form.Height);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    // When the form is docked it is a child widget, and Qt paints a child's window colour only
    // with this flag set.
    setAutoFillBackground(true);
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    // Loaded before the pages are made, because MakeAboutPage puts the icon into Image1. A
    // resource that cannot be loaded leaves the pixmap null and the label empty.
    if (library.Form.Icon)
        Icon = QPixmap(QString::fromUtf8(library.Form.Icon));

    TabSet1 = new QTabBar;
    TabSet1->setObjectName("TabSet1");
    TabSet1->addTab("Information");
    TabSet1->addTab("About...");
    nbTab = new QStackedWidget;
    nbTab->setObjectName("nbTab");
    nbTab->addWidget(MakeInfoPage(library));
    nbTab->addWidget(MakeAboutPage());
    // The tab index is used directly as the page index, so a tab inserted later needs its page at
    // the same position in nbTab.
    connect(TabSet1, &QTabBar::currentChanged, nbTab, &QStackedWidget::setCurrentIndex);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TabSet1);
    layout->addWidget(nbTab, 1);
    nbTab->setCurrentIndex(0);
}

TfrmInfo::~TfrmInfo() = default;

// Widgets are created here without a parent; the page's layout adopts them, and the stack adopts
// the page, so deleting the form frees them.
QWidget* TfrmInfo::MakeInfoPage(const TPinzLibrary& library) {
    auto* page = new QWidget;
    page->setObjectName("Info");
    Label15 = NamedLabel("Label15", QString::fromUtf8(library.Form.Header));
    QFont bold = Label15->font();
    bold.setBold(true);
    Label15->setFont(bold);
    Label15->setAutoFillBackground(true);
    QPalette header = Label15->palette();
    header.setColor(QPalette::Window, QColor(0xEF, 0xDE, 0xFF)); // the design's colour 16769007
    Label15->setPalette(header);
    Image2 = NamedLabel("Image2");
    Image2->setAlignment(Qt::AlignCenter);
    if (library.Form.Picture) {
        const QPixmap picture(QString::fromUtf8(library.Form.Picture));
        Image2->setPixmap(picture);
        Image2->setScaledContents(false);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Label15);
    layout->addWidget(Image2, 1);
    return page;
}

QWidget* TfrmInfo::MakeAboutPage() {
    auto* page = new QWidget;
    page->setObjectName("About");
    Image1 = NamedLabel("Image1");
    Image1->setFixedSize(32, 32);
    // The aspect ratio is kept, so a 64 x 32 icon is shown as 32 x 16 inside the square label.
    if (!Icon.isNull())
        Image1->setPixmap(Icon.scaled(32, 32, Qt::KeepAspectRatio));
    edtInfo0 = ReadOnlyEdit("edtInfo0", true);
    edtInfo1 = ReadOnlyEdit("edtInfo1");
    edtInfo2 = ReadOnlyEdit("edtInfo2");
    edtInfo3 = ReadOnlyEdit("edtInfo3");
    edtInfo4 = ReadOnlyEdit("edtInfo4");
    auto* title = new QHBoxLayout;
    title->addWidget(Image1);
    title->addWidget(edtInfo0, 1);
    auto* fields = new QFormLayout;
    fields->addRow(NamedLabel("Label1", "Plugin Type : "), edtInfo1);
    fields->addRow(NamedLabel("Label2", "Date : "), edtInfo2);
    fields->addRow(NamedLabel("Label3", "Version : "), edtInfo3);
    fields->addRow(NamedLabel("Label4", "Description :"), edtInfo4);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(title);
    layout->addLayout(fields);
    layout->addStretch(1);
    return page;
}

void TfrmInfo::SetInfo(const TPinzInfo& info) {
    edtInfo0->setText(QString::fromUtf8(info.TypeText));
    edtInfo1->setText(QString::fromUtf8(info.TypeText));
    edtInfo2->setText(QString::fromUtf8(info.Date));
    edtInfo3->setText(QString::fromUtf8(info.Version));
    edtInfo4->setText(QString::fromUtf8(info.Description));
}

void TfrmInfo::SetTexts(const std::vector<std::string>& texts) {
    // Reading past the end yields an empty string, so a short list is handled just like one with
    // empty entries.
    const auto text = [&](size_t i) {
        return i < texts.size() ? QString::fromStdString(texts[i]) : QString();
    };
    if (!text(0).isEmpty())
        setWindowTitle(text(0));
    // Text 1 goes to the first tab and text 2 to the last; with one tab inserted between them,
    // that is index 2.
    for (int tab = 0; tab < 2; ++tab)
        // The last tab is "About..." whatever a library inserted before it.
        if (const QString caption = text(size_t(1 + tab)); !caption.isEmpty())
            TabSet1->setTabText(tab == 0 ? 0 : TabSet1->count() - 1, caption);
    if (!text(3).isEmpty())
        Label15->setText("  " + text(3));
    // Texts 4 to 7 go to "Label1" to "Label4". A form without one of these labels is passed over.
    for (int i = 0; i < 4; ++i)
        if (auto* label = findChild<QLabel*>("Label" + QString::number(i + 1));
            label && !text(size_t(4 + i)).isEmpty())
            label->setText(text(size_t(4 + i)));
}

void TfrmInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // QDialog itself would reject on Escape even when docked, which would hide the form inside
        // the host's control. The key is therefore consumed here in both cases.
        if (isWindow())
            reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
