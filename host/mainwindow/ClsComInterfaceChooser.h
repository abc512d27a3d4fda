// The interface chooser as the device tree asks for it: TfrmComInterface behind the tree's
// chooser interface. The main window installs ComInterfaceFactory() as the tree's chooser factory.
#pragma once
#include <QPointer>
#include <vector>

#include "ClsComInterface.h"
#include "FormComInterface.h"

class TComInterfaceDialog : public TComInterfaceChooser {
public:
    explicit TComInterfaceDialog(QWidget* owner);
    ~TComInterfaceDialog() override;

    void SetLocals(const TTList<std::string>& texts) override;
    void SetPinzFiles(TDeviceXMLData* header, const TPinzFileList* files) override;
    void SetDeviceTree(TDeviceXMLData* header, const TSystemTreeModel* tree) override;
    bool Execute() override;
    int Answer() const override;
    TLinkData* Node() const override;

    // The root nodes of the tree as the chooser offers them.
    static std::vector<TComInterfaceNode> InterfacesOf(const TSystemTreeModel& tree);
    TfrmComInterface* Form() const { return FForm; }

private:
    QPointer<TfrmComInterface> FForm; // owned; gone early when its owner goes first
};

TComInterfaceFactory ComInterfaceFactory();
