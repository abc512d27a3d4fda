/*
 * Reads the logo from the program's Qt resources and hands it, with both texts, to the function
 * SplashShowCall points to.
 */
#include "ClsSplash.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include "ClsTrace.h"
#include "QVsplash.h"

TSplashShow SplashShowCall = &QV_ShowSplash;

void ShowSplash(int32_t kind, const std::string& firstText, const std::string& secondText) {
    QFile resource(":/motion/ID_BMP_LOGO");
    if (!resource.open(QIODevice::ReadOnly)) {
        QV_TRACE(2, "ShowSplash", "splash picture missing");
        return;
    }
    QByteArray bytes = resource.readAll();
    QBuffer picture(&bytes);
    picture.open(QIODevice::ReadOnly);
    // A null hook shows nothing; the picture buffer lives only until ShowSplash returns.
    if (SplashShowCall)
        SplashShowCall(qobject_cast<QApplication*>(QCoreApplication::instance()), kind, firstText.c_str(),
                       secondText.c_str(), &picture, 0xFFFFFF, 0);
}
