// The motion module's splash picture shown through the splash library: kind 2 the start-up splash
// that stays open, kind 0 the modal about box. The library shows nothing while a splash is open.
#pragma once
#include <cstdint>
#include <string>

class QApplication;
class QIODevice;

using TSplashShow = void (*)(QApplication* application, int32_t mode, const char* firstText,
                             const char* secondText, QIODevice* picture, int32_t colour,
                             int32_t secondPicture);
// The library's QV_ShowSplash; a test puts a recorder in front of it.
extern TSplashShow SplashShowCall;

void ShowSplash(int32_t kind, const std::string& firstText, const std::string& secondText);
