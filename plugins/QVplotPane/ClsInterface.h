// The graph view plug-in's own logic behind the shell: its rows, the host's connect and the panel
// creator that owns the graph window; the rest is the views' adapter.
#pragma once
#include <memory>
#include <pugixml.hpp>

#include "ClsViewPinzInterface.h"

class TClsRuiLineGraph;
class TfrmViewer;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace PlotPane {

class ClsInterface : public TViewPinzInterface<TfrmViewer> {
public:
    ClsInterface();
    ~ClsInterface() override;

    void Bind(TPinzQV* owner) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    TfrmViewer* Window() const override;

protected:
    void CreateWithoutOwner() override;
    void RenameRows() override;
    // An empty node holds no layout: the window keeps what it shows.
    void ReadLayout(TfrmViewer& window, pugi::xml_node node) override;

private:
    std::unique_ptr<TClsRuiLineGraph> panel;
};

} // namespace PlotPane
using PlotPane::ClsInterface;
