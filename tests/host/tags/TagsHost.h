// The tag list's test host: the device tree's host on a program folder of the test's own, the view
// manager with a probe view, the property panel of the view tests' main window, and the tag list and
// the I/O list wired to them as the main window wires them.
#pragma once
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ClsIOListModel.h"
#include "ClsTagListModel.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "pinz/PinzHost.h"
#include "system/SystemHost.h"

class QLineEdit;
class TRunUI;
struct TSystemNode;

// The folder where the tests leave files for readers outside them; emptied once a CTest run.
std::string KeptTagsFolder();

class TTagsHost {
public:
    // views: probe view libraries to place in the program folder's Plugin/ first.
    explicit TTagsHost(TSystemFolder& folder, const std::vector<std::string>& views = {});
    ~TTagsHost();

    // A model of the library on a new port (path mode as the device tree takes it), with units.
    TLinkData* AddDevice(const std::string& product, int pathMode, std::initializer_list<const char*> units);
    TSystemNode* Node(const TLinkData* record) const;
    // The record of a device's unit, by its place below the device.
    TLinkData* Unit(const TLinkData* device, int index) const;
    // The I/O list's row of a device and of one of its channels (by source).
    TIODeviceRow* DeviceRow(const TLinkData* device) const;
    TIOChannelRow* Channel(const TLinkData* device, const std::string& source) const;
    // Double-clicks a channel in the I/O list.
    void DoubleClick(TIOChannelRow* channel);
    // Adds a channel to the tag list the way the I/O list does; the tag row.
    TTagRow* Tag(const TLinkData* device, const std::string& source);
    // The tag rows of a group, in row order.
    std::vector<TTagRow*> TagRows(int group = TTagListModel::StandardGroup) const;
    std::string Cell(const TTagRow* row, int column) const;
    // Connects the tree and both lists, and waits for the units; false when they do not connect.
    bool Connect();
    void Disconnect();

    TSystemHost System;
    std::unique_ptr<TPinzHost> Panels; // the main window with the property grid and its status panel
    QLineEdit* Caption = nullptr;      // the property panel's caption edit
    std::unique_ptr<TRunUI> RunUI;
    std::unique_ptr<TfrmIOList> IOList;
    std::unique_ptr<TfrmDAQList> Tags_;
    TfrmDAQList& Tags() { return *Tags_; }
    TfrmMySystem& Tree() { return *System.Tree; }
    int32_t RunMode = 0;

    // What the tag list told the main window.
    int TagChanged = 0;
    int TagsChanged = 0;
    std::vector<TLinkIOData*> DeletedSources;
    bool Permit = true;

private:
    void OnTagChanged(void*);
    void OnTagsChanged(void* sender);
    void OnDelDAQSource(TLinkIOData* source);
    bool OnUserRight(int);
};

// The tests of this area: an application, a program folder with the tests' definitions and the
// host on it.
class TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override;
    void TearDown() override;
    // The views the host's manager is to scan.
    virtual std::vector<std::string> Views() const { return {}; }
    // A Tag Meter on a new TCP/IP port with its units; Meter, TM1 and TM2 (the first two units).
    ::testing::AssertionResult AddMeter(std::initializer_list<const char*> units);

    std::unique_ptr<TSystemFolder> Folder;
    std::unique_ptr<TTagsHost> Host;
    TLinkData* Meter = nullptr;
    TLinkData* TM1 = nullptr;
    TLinkData* TM2 = nullptr;
};

// Makes the next modal message box answer OK (or Cancel) once it is on screen.
void AnswerNextBox(bool ok);
// Saves a widget's picture into the screenshot folder; the file's path.
std::string SaveShot(QWidget& widget, const std::string& name);
// The pixels of a region of a picture within tolerance of a colour (each channel).
int CountPixels(const QImage& image, const QRect& region, const QColor& colour, int tolerance = 24);
