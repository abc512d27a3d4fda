// Host program entry.
#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("opKinara");
    QApplication::setApplicationName("Quorvista");
    const QDir programDir(QCoreApplication::applicationDirPath());
    std::printf("Quorvista %s\nprogram folder: %s\n", QUORVISTA_VERSION,
                qPrintable(programDir.absolutePath()));
    return 0;
}
