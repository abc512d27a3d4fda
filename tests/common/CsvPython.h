// The rows of a CSV (or other delimited) file as Python's csv module reads them: the independent
// reader of the files the programs export.
#pragma once
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

// Rows is meaningful only when Ok is true; an empty file gives Ok with no rows.
struct TCsvRows {
    bool Ok = false; // false when python failed
    std::string Problem;
    std::vector<std::vector<std::string>> Rows;
};

// Runs a short Python script that reads the file and prints its rows as JSON, then turns that into
// strings. Strict mode makes malformed input an error instead of a guess. A quoted cell holding
// the delimiter stays one cell.
inline TCsvRows ReadCsvWithPython(const std::filesystem::path& path, char delimiter = ',') {
    TCsvRows result;
    const QString script =
        QStringLiteral("import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                       "    rows = list(csv.reader(f, delimiter=sys.argv[2], strict=True))\n"
                       "print(json.dumps(rows))\n");
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), script, QString::fromStdString(path.string()), QString(QChar(delimiter))});
    // waitForFinished also returns false when Python cannot be started or takes over 30 seconds;
    // Problem may then be empty, so callers should test Ok.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        result.Problem = python.readAllStandardError().toStdString();
        return result;
    }
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput());
    for (const QJsonValue& row : json.array()) {
        std::vector<std::string> cells;
        for (const QJsonValue& cell : row.toArray())
            cells.push_back(cell.toString().toStdString());
        result.Rows.push_back(std::move(cells));
    }
    result.Ok = true;
    return result;
}
