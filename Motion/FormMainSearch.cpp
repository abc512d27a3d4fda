// The Search button of the main motion window: the controller search, shown modally over the
// host's window, hands what it finds to the host's add-device entry.
#include <QAbstractItemView>

#include "FormMainTravicon.h"
#include "FormSearch.h"

void TfrmMainVX::btnSearchClick() {
    QWidget* host = HostWindow();
    TfrmSearch search(host ? host : this);
    search.SetDeviceLibrary(qobject_cast<QAbstractItemView*>(FHostRegisterTree));
    search.SetAddDeviceEvent(FOnSearch);
    search.setLocals(&FTexts, FFontName);
    search.exec();
}
