/*
 * Turns an exception leaving a program's body into a report and an exit status, and lists the
 * command line's arguments.
 */
#include "ClsEntryPoint.h"

#include <QCoreApplication>
#include <QStringList>
#include <exception>

int RunGuarded(const std::function<int()>& body, const std::function<void(const std::string&)>& show) {
    try {
        return body();
    } catch (const std::exception& e) {
        // An empty show skips only the report.
        if (show)
            show(e.what());
    } catch (...) {
        if (show)
            show({});
    }
    return ExitOnException;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    // Entry 0 is the program name.
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());
    return arguments;
}
