// Base of the port plug-ins' ClsInterface (RS-232, TCP/IP): what both answer alike. The host's
// port codes (the property grid, the language texts, the port name, the missing port's mark, the
// connected field with the device tree, the transmit stopwatch, the message-log sender, the tree
// node, the use switch and the direct read) are answered here; a port keeps its transport, its
// property page and the codes only it answers (PortCommand). Main thread only, but for
// Stopwatch, which the senders read and restart under the port lock.
#pragma once
#include <QPointer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "ClsTimeCounter.h"

class QWidget;
class TClsValueList;
class TDirectRead;
class TqzTrace;

class TPortPinzInterface : public TPinzInterface {
public:
    // The codes both ports answer, then PortCommand with every command.
    void Command(TPinDevice& command) final;
    // The language texts of codes 15 and 16, by index; empty before them.
    const std::vector<std::string>& Texts() const { return LanguageTexts; }

protected:
    // Code 130: the port's read offer; it lives as long as this object.
    virtual TDirectRead& DirectRead() = 0;
    // Code 20: PortName becomes the port's name as the host shows it.
    virtual void UpdatePortName() = 0;
    // The element of the language file that holds the port's texts.
    virtual std::string LanguageSectionName() const = 0;
    // Codes 15 and 16, after LanguageTexts were read: the rows and choices take their texts.
    virtual void ApplyLanguageTexts() = 0;
    // Code 21, answered by a port that marks a port named but not present: its mark word.
    virtual int32_t* PortMarkWord() { return nullptr; }
    // Every command, after the answers above: the codes only this port answers.
    virtual void PortCommand(TPinDevice& command) {}

    // Rows 0 to 4 of a port's page: "General", "Name" (the port's name), "About", "ID" (hidden and
    // disabled) and "Config", both headings expanded.
    void AddGeneralRows(const char* name);
    void RepaintTree();
    // Text n of the language texts, else the given default.
    std::string Text(std::size_t index, const char* fallback) const;

    // Frame pacing of the senders: restarted after each transmission (and, by a port that reads
    // itself, after each delivered block).
    TTimeCounter Stopwatch;
    std::string PortName;
    QPointer<TClsValueList> Grid; // the host's property grid, repainted after a change of texts
    QPointer<QWidget> DeviceTree;
    void* TreeNode = nullptr;
    std::vector<std::string> LanguageTexts;
    std::atomic<TqzTrace*> MessageLog{nullptr};
    bool Enabled = true; // code 88: a port not in use neither connects nor runs

private:
    void LoadLanguage(pugi::xml_node node);
};
