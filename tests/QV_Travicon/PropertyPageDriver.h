// A user's edits on a property page (the TClsValueList the host shows a node's rows in): the row
// chosen, a text typed into its editor and Enter, or a choice picked from its drop-down list with
// the mouse.
#pragma once
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <string>

#include "ClsValueList.h"
#include "_HPinDevice.h"

// A settings page as the host shows a plug-in's rows: a grid on host whose changes the plug-in answers.
inline TClsValueList* NewPluginPage(QWidget& host, TPinzQV* pinz) {
    host.resize(420, 640);
    auto* page = new TClsValueList(&host);
    page->setGeometry(0, 0, 420, 640);
    page->OnChangeProp = {[](void* plugin, TPropValue* item, int index, TPropChangeType type, void* buff) {
                              return static_cast<TPinzQV*>(plugin)->PropertyChange(item, index, type, buff);
                          },
                          pinz};
    return page;
}

// The index of the first row of the name, or -1.
inline int PageRowNamed(const TClsValueList& page, const std::string& name) {
    for (int i = 0; i < page.Count(); ++i)
        if (page.GetItem(i)->Name == name)
            return i;
    return -1;
}

// The editor of the chosen row (the text box, or the masked one when that one shows).
inline QLineEdit* PageEditor(TClsValueList& page, int row) {
    page.SetItemIndex(row);
    page.repaint();
    QCoreApplication::processEvents();
    auto* edit = page.findChild<QLineEdit*>("edtValue");
    auto* masked = page.findChild<QLineEdit*>("edtMask");
    return edit && !edit->isHidden() ? edit : masked;
}

// Types the text over the row's value and commits it with Enter.
inline bool TypeInPageRow(TClsValueList& page, int row, const QString& text) {
    QLineEdit* edit = PageEditor(page, row);
    if (!edit || edit->isHidden())
        return false;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// Opens the row's list (Alt+Down) and clicks its choice.
inline bool PickInPageRow(TClsValueList& page, int row, int choice) {
    QLineEdit* edit = PageEditor(page, row);
    if (!edit)
        return false;
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    auto* list = page.findChild<QListWidget*>("lbxList");
    if (!page.IsListShowing() || !list || choice >= list->count())
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(choice)).center());
    return true;
}
