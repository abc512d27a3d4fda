// qvguide: turns the user guide (Markdown) into one HTML page for the program folder.
// qvguide IN.md OUT.html; the pictures stay where the guide names them, relative to the page.
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvguide IN.md OUT.html\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen"); // a build step needs no display
    QGuiApplication app(argc, argv);
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qvguide: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument page;
    page.setMarkdown(QString::fromUtf8(in.readAll()));
    QString html = page.toHtml();
    html.replace(
        QStringLiteral("<head>"),
        QStringLiteral("<head><title>Quorvista User Guide</title>"
                       "<style>body{max-width:60em;margin:1em auto;padding:0 1em;} img{max-width:100%;}"
                       "</style>"));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(html.toUtf8()) < 0) {
        std::fprintf(stderr, "qvguide: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
