// The grid view plug-in's own logic behind the shell: its property page, the host's commands and
// the grid window it owns.
#pragma once
#include <QPointer>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"

class TfrmGridView;
struct TViewConnectRecord;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace TablePane {

class ClsInterface : public TPinzInterface {
public:
    ClsInterface() = default;
    ~ClsInterface() override;

    void BuildPropPage() override;
    void Bind(TPinzQV* owner) override;
    void SetDynamicID(int id) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    void Record(const TPinzSendParam& param) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    TfrmGridView* Window() const;
    const std::vector<std::string>& LanguageTexts() const { return languageTexts; }

private:
    void CreateWithoutOwner();
    void DeleteWindow();
    void Link();
    // Rows 3 to 6 from the window's bounds.
    void ShowBounds();
    void ApplyLanguage(pugi::xml_node root, bool renameTitle);
    void LoadLanguageTexts();
    TPropChangeResult ForwardResult(TPropValue* item, int index, TPropChangeType type, void* buffer);

    QPointer<TfrmGridView> window; // the host's control frees it too
    QMetaObject::Connection boundsLink;
    std::vector<std::string> languageTexts;
    pugi::xml_node languageNode;
};

} // namespace TablePane
using TablePane::ClsInterface;
