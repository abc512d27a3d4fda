// The windows of the scripted serial devices rendered offscreen to build/tests/screenshots/: both
// tag managers with rows, both tag editors (a 16-bit type with its grey columns, Customize in
// yellow), the list value popup, and through QVserialPlay.so a device's information page and a unit
// page in the host's property grid with the progress bar in the status panel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "ClsValueList.h"
#include "FormListValue.h"
#include "FormManualManager.h"
#include "FormManualTag.h"
#include "FormPLCManager.h"
#include "FormPLCTag.h"
#include "SerialPlayHost.h"

namespace {

// The window is left open on return, since CellColour reads pixels from it afterwards. The checks
// are EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
QImage Shot(QWidget& window, const char* name) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // mkpath creates missing parent folders too and succeeds when the folder is already there, so
    // the tests can run in any order.
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QImage image = window.grab().toImage();
    EXPECT_TRUE(image.save(QStringLiteral(QV_SCREENSHOT_DIR "/") + name));
    return image;
}

// The colour inside byte-order cell c, beside its text.
QColor CellColour(TfrmTagEditor& e, int column) {
    // The viewport is grabbed rather than the whole tree, because visualItemRect gives viewport
    // coordinates. A grab of the tree would shift the sample point by its frame and header.
    const QImage view = e.vst->viewport()->grab().toImage();
    const QRect cell = e.vst->visualItemRect(e.vst->item(0, column));
    return view.pixelColor(cell.left() + 3, cell.center().y());
}

// A unit with three tags of each kind, one of them a list.
struct TScreenUnit {
    explicit TScreenUnit(const char* script) : Device(script, false) {
        Device.ScriptRun(true, true, true);
        Unit = std::make_unique<TScriptUnit>(&Device);
        const char* names[] = {"Tank level", "Pump mode", "Flow"};
        for (int i = 0; i < 3; ++i) {
            // CreateIO is passed the current number of tags, so the three tags get 0, 1 and 2 as
            // the list grows.
            TIOList* tag = Unit->CreateIO(Unit->Tags().count);
            tag->TagName = names[i];
            // The source name and the record's address are built from the same i and must agree: i
            // = 2 gives "D022" here and address 22 below.
            tag->SourceName = "D02" + std::to_string(i);
            tag->Access = i == 1 ? srtReadWrite : srtRead;
            tag->ParamType = i == 1 ? patList : patUInt16;
            tag->Unit = i == 1 ? "" : "mm";
            tag->Description = i == 1 ? "Off, Auto, Hand" : "from the PLC";
            TPLCTagData* record = NewRecord(tag);
            record->Station = 1;
            record->Device = "D";
            record->Address = 20 + i;
            // Tag and record are added as a pair, which keeps both lists equally long and a tag's
            // record at the tag's own index.
            Unit->Tags().Add(tag);
            Unit->TagData().Add(record);
        }
    }
    // Members are constructed in the order of their declaration, so this one, standing before
    // Device, makes the application exist before the script device is built.
    struct TAppFirst {
        TAppFirst() { SerialPlayApp(); }
    } AppFirst;
    TScriptDevice Device;
    // Declared after Device and therefore destroyed before it, as the unit was constructed with a
    // pointer to that device.
    std::unique_ptr<TScriptUnit> Unit;
};

} // namespace

TEST(SerialPlayFormsScreens, BothManagersWithRows) {
    // The units come before the managers because constructing them also creates the application,
    // and Qt does not allow a widget without one.
    TScreenUnit plc("SampleAsciiPlc.pas"), manual("SampleAsciiManual.js");
    TfrmPLCType plcManager;
    plcManager.SetInput(plc.Unit->TagManagerInput());
    TfrmManualType manualManager;
    manualManager.SetInput(manual.Unit->TagManagerInput());
    // Stops the test if the rows are missing, since the colour check below uses the first row
    // without testing for null.
    ASSERT_EQ(plcManager.vst->topLevelItemCount(), plc.Unit->Tags().count);
    const QImage a = Shot(plcManager, "serialplay-plc-manager.png");
    const QImage b = Shot(manualManager, "serialplay-manual-manager.png");
    EXPECT_EQ(plcManager.vst->topLevelItem(0)->foreground(1).color(), QColor(0, 0, 128)) << "rows in navy";
    EXPECT_EQ(plcManager.windowTitle(), "PLC Tag Manager");
    EXPECT_EQ(manualManager.windowTitle(), "Tag Manager");
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
}

TEST(SerialPlayFormsScreens, TheEditorsWithGreyAndYellowByteColumnsAndThePopup) {
    // No TScreenUnit is used here, so the application has to be created directly before the first
    // widget.
    SerialPlayApp();
    TfrmPLCTag plc;
    plc.edtSource->setText("D020");
    plc.edtTagName->setText("Tank level");
    plc.cbxParamType->setCurrentIndex(patInt16);
    plc.edtParamUnit->setText("mm");
    Shot(plc, "serialplay-plc-tag-int16.png");
    // A 16-bit value fills two bytes, so column 4 is unused and grey. Column 0 is in use and must
    // be neither grey nor yellow, as yellow marks Customize.
    EXPECT_EQ(CellColour(plc, 4), QColor(Qt::gray)) << "an unused column of a 16-bit type";
    EXPECT_NE(CellColour(plc, 0), QColor(Qt::gray));
    EXPECT_NE(CellColour(plc, 0), QColor(Qt::yellow));

    TfrmManualTag manual;
    manual.edtTagName->setText("Temperature");
    manual.cbxParamType->setCurrentIndex(patFloat);
    manual.cbxParamValueCal->setCurrentIndex(TByteOrderList::vcCustomize);
    manual.AddListValue("unused", "0");
    Shot(manual, "serialplay-manual-tag-customize.png");
    // The first and the last of the eight byte columns are sampled to show that the yellow spans
    // the row.
    EXPECT_EQ(CellColour(manual, 0), QColor(Qt::yellow));
    EXPECT_EQ(CellColour(manual, 7), QColor(Qt::yellow));

    TfrmListValue popup;
    popup.edtName->setText("Auto");
    popup.edtValue->setText("2");
    const QImage shot = Shot(popup, "serialplay-list-value.png");
    EXPECT_GT(shot.width(), 100);
}

TEST(SerialPlayFormsScreens, TheDeviceInformationAndAUnitPageInTheHostsGrid) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    QWidget window;
    window.resize(400, 320);
    auto* grid = new TClsValueList(&window);
    grid->setGeometry(0, 0, 400, 280);
    auto* panel = new QLabel(&window);
    panel->setGeometry(0, 284, 400, 36);
    host.Send(pcmStatusPanel, panel);
    host.Send(pcmPropertyGrid, grid);
    auto* progress = panel->findChild<QProgressBar*>("progressBar");
    ASSERT_NE(progress, nullptr) << "code 3 puts the progress bar into the status panel";
    // The window has not been shown yet, so isVisible() would be false in any case. isVisibleTo
    // tells whether the bar itself was hidden.
    EXPECT_FALSE(progress->isVisibleTo(panel)) << "hidden until used";

    void* device = host.AddDevice("SampleAsciiPlc.pas");
    TDeviceXMLData* record = host.RecordOf(device);
    record->Descript = "Sample ASCII PLC";
    record->Vendor = "Quorvista";
    record->ProductName = "Sample ASCII PLC";
    record->Revision = "1.0";
    TPropList details;
    int category = -1;
    // Only the first entry spells out std::pair, and the list's element type is deduced from it;
    // the other entries are converted to that type.
    for (const auto& [kind, name] :
         {std::pair{ptCategory, "Device"}, {ptEdit, "Description"}, {ptEdit, "Created"}, {ptEdit, "Modified"},
          {ptCategory, "Version"}, {ptEdit, "Revision"}, {ptCategory, "Maker"}, {ptEdit, "Vendor"},
          {ptEdit, "Product"}}) {
        auto* row = new TPropValue();
        row->Kind = kind;
        // Counting starts at -1, so the first category row makes it 0 and the edit rows after it
        // share that number: Device and its three rows get 0, Version and Revision 1, Maker,
        // Vendor and Product 2.
        category += kind == ptCategory ? 1 : 0;
        row->Category = category;
        row->SetName(name);
        details.Add(row);
    }
    record->Details = &details;
    host.Send(pcmSelectObject, device);
    grid->SetItem(host.Plugin->PropList, true);
    progress->setRange(0, 100);
    progress->setValue(40);
    progress->show();
    Shot(window, "serialplay-device-info.png");
    // Row 8 is "Product", the last of the nine rows, and it shows the record's ProductName.
    EXPECT_STREQ((*host.Plugin->PropList)[8]->Value, "Sample ASCII PLC");

    void* unit = host.AddUnit(device, "Line 2");
    host.Send(pcmSelectObject, unit);
    grid->SetItem(host.Plugin->PropList, true);
    Shot(window, "serialplay-unit-page-plugin.png");
    EXPECT_STREQ((*host.Plugin->PropList)[1]->Value, "Line 2");
    // The grid and the plug-in's page are emptied and the record's pointer is reset before the
    // rows are deleted, so that none of them is left with a deleted row.
    grid->Clear();
    host.Send(pcmSelectObject, nullptr);
    record->Details = nullptr;
    for (TPropValue* row : details)
        delete row;
}
