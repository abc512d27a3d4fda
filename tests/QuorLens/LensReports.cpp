#include "LensReports.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "FormReportGrid.h"

namespace lens {

namespace {

QString Run(const QString& program, const QStringList& arguments, bool* ok = nullptr) {
    QProcess process;
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PagesOf(const QStringList& rows) {
    TfrmReportGrid report;
    report.SetData(&rows);
    report.Prepare();
    return report.PageCount();
}

// The heading row and the first count detail rows of a list of count rows or more.
QStringList FirstRows(const QStringList& rows, qsizetype count) {
    return rows.mid(0, count + 1);
}

} // namespace

QStringList ReportRowsOfPages(int pages) {
    QStringList rows{QStringLiteral("Time,Value")};
    auto grow = [&](qsizetype count) {
        while (rows.size() <= count) {
            const int n = int(rows.size());
            rows.append(QStringLiteral("%1:%2:%3,%4")
                            .arg(n / 3600 % 24, 2, 10, QChar(u'0'))
                            .arg(n / 60 % 60, 2, 10, QChar(u'0'))
                            .arg(n % 60, 2, 10, QChar(u'0'))
                            .arg(n * 0.25, 0, 'f', 2));
        }
    };
    // The most detail rows that still make no more than n pages, fits rows known to: found by
    // doubling from over, then by halving, so that a report is counted some twenty times.
    auto most = [&](int n, qsizetype fits, qsizetype over) {
        for (over = std::max(over, fits + 1);; over *= 2) {
            grow(over);
            if (PagesOf(FirstRows(rows, over)) > n)
                break;
            fits = over;
        }
        while (over - fits > 1) {
            const qsizetype middle = fits + (over - fits) / 2;
            (PagesOf(FirstRows(rows, middle)) > n ? over : fits) = middle;
        }
        return fits;
    };
    if (pages <= 3)
        return FirstRows(rows, most(pages, 0, 30 * qsizetype(pages)));
    // Every page after the first holds as many rows: the count follows from the reports of two and
    // three pages, and two counts of the whole report confirm it (else it is searched for).
    const qsizetype two = most(2, 0, 60);
    const qsizetype three = most(3, two, 2 * two);
    const qsizetype guess = three + (pages - 3) * (three - two);
    grow(guess + 1);
    if (PagesOf(FirstRows(rows, guess)) == pages && PagesOf(FirstRows(rows, guess + 1)) > pages)
        return FirstRows(rows, guess);
    return FirstRows(rows, most(pages, 0, 30 * qsizetype(pages)));
}

std::vector<QImage> RenderPdf(const QString& pdf, int dpi, const QString& prefix) {
    bool ok = false;
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix}, &ok);
    std::vector<QImage> pages;
    if (!ok)
        return pages;
    const QFileInfo info(prefix);
    QStringList names =
        QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral("-*.png")}, QDir::Files);
    // prefix-1.png, or prefix-01.png and so on for more pages: by the number
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        auto number = [&](const QString& name) {
            return name.mid(info.fileName().size() + 1).chopped(4).toInt();
        };
        return number(a) < number(b);
    });
    for (const QString& name : names)
        pages.emplace_back(info.absolutePath() + u'/' + name);
    return pages;
}

QString PdfInfo(const QString& pdf) {
    return Run(QStringLiteral("pdfinfo"), {pdf});
}

QString HtmlReportTexts(const QString& html) {
    const QString script =
        QStringLiteral("import sys\n"
                       "from html.parser import HTMLParser\n"
                       "class P(HTMLParser):\n"
                       "    pages = 0\n"
                       "    texts = []\n"
                       "    def handle_starttag(self, tag, attrs):\n"
                       "        if tag == 'div' and ('class', 'page') in attrs: self.pages += 1\n"
                       "    def handle_data(self, data):\n"
                       "        if data.strip() and self.lasttag not in ('style', 'title'): "
                       "self.texts.append(data.strip())\n"
                       "p = P()\n"
                       "p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                       "sys.stdout.write('pages %d\\n' % p.pages + ''.join(t + '\\n' for t in p.texts))\n");
    return Run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, html});
}

} // namespace lens
