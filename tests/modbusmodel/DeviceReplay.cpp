/*
 * Loads a device file and, if that succeeds, walks its property rows and the parameters of each
 * model. A file that Load refuses without throwing still gives true; only an escaped
 * std::exception is caught and gives false.
 */
#include "DeviceReplay.h"

#include <cstdio>
#include <exception>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsPropValue.h"

bool ReplayDeviceFile(const std::string& path) {
    try {
        TDeviceXML dev;
        if (dev.Load(path)) {
            TTList<TPropValue*> rows;
            dev.GetPropList(rows);
            for (TDeviceBase* m : dev.Models) {
                m->SetPropSelect();
                for (int i = 0; i < m->Params.count; ++i)
                    m->GetOwnerListIndex(i);
                m->DeleteLastPropGroup();
            }
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: escaped: %s\n", path.c_str(), e.what());
        return false;
    }
}
