// The pictures of the main window: the commands' pictures by their index in the window's image list
// (menus, tool bar, ribbon, tray) and the tool panels' pictures, drawn so that each says what its
// command or panel does.
#pragma once
#include <QIcon>

namespace MainIcons {

// Indices of the image list beyond the designed ones.
enum : int {
    imgConnected = 46,     // the connect button while connected
    imgUpdateMissing = 47, // the update button without an updater
    imgTrayFirst = 48,     // the tray's four pictures while running
    imgTrayFrames = 4,
    ImageCount = imgTrayFirst + imgTrayFrames
};

// The picture of an image-list entry; an index without a drawing of its own gets a neutral mark.
QIcon Image(int index);

// The pictures of the tool panels (the window's panel kinds).
enum TPanelPicture : int {
    ppProperty,
    ppSupportDevice,
    ppMySystem,
    ppProject,
    ppIOList,
    ppRunUI,
    ppDAQList,
    ppMessage,
    ppProjectList,
    ppWorkSpace
};
QIcon PanelImage(TPanelPicture picture);

} // namespace MainIcons
