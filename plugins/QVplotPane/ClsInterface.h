// The graph view plug-in's own logic behind the shell: its property page, the host's commands and
// the panel creator that owns the graph window.
#pragma once
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"

class TClsRuiLineGraph;
class TfrmViewer;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace PlotPane {

class ClsInterface : public TPinzInterface {
public:
    ClsInterface();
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

    TfrmViewer* Window() const;
    const std::vector<std::string>& LanguageTexts() const { return languageTexts; }

private:
    void ApplyLanguage(pugi::xml_node root, bool renameTitle);
    void RenameItems();
    TPropChangeResult ForwardResult(TPropValue* item, int index, TPropChangeType type, void* buffer);

    std::unique_ptr<TClsRuiLineGraph> panel;
    std::vector<std::string> languageTexts;
    pugi::xml_node languageNode;
};

} // namespace PlotPane
using PlotPane::ClsInterface;
