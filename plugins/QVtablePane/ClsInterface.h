// The grid view plug-in's own logic behind the shell: its rows (with the window's bounds), the
// host's connect and the grid window it owns; the rest is the views' adapter.
#pragma once
#include <QPointer>
#include <string>

#include "ClsViewPinzInterface.h"

class TfrmGridView;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace TablePane {

class ClsInterface : public TViewPinzInterface<TfrmGridView> {
public:
    ClsInterface();
    ~ClsInterface() override;

    void Bind(TPinzQV* owner) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    TfrmGridView* Window() const override;

protected:
    void CreateWithoutOwner() override;
    void RenameRows() override;
    // Left, Top, Width and Height place the window too.
    bool EditsWindow(int index) const override;
    void ApplyRow(TfrmGridView& window, int index, const std::string& value) override;

private:
    void DeleteWindow();
    void Link();
    // Rows 3 to 6 from the window's bounds.
    void ShowBounds();

    QPointer<TfrmGridView> window; // the host's control frees it too
    QMetaObject::Connection boundsLink;
};

} // namespace TablePane
using TablePane::ClsInterface;
