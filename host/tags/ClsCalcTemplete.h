// Expression templates: named pairs of read and write expressions with their decimals, kept for all
// projects in "CalcTemplet.xml" beside the program. A file that cannot be read is left as it is:
// the list then stays empty and writing is refused, so the user's templates are never wiped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TCalcTemplete {
    std::string Name;
    std::string Description;
    std::string RExpression;
    std::string WExpression;
    int32_t RDecimal = -1; // -1 none, else the number of decimals
    int32_t WDecimal = -1;
};

class TCalcTempleteFile {
public:
    static constexpr const char* FileName = "CalcTemplet.xml";

    // path: the file; empty takes the one beside the program.
    explicit TCalcTempleteFile(std::string path = {});

    // Reads the file. A missing file gives an empty list and true; a file that cannot be read gives
    // an empty list, false and the reader's error, and blocks Write.
    bool Read();
    // Writes the list in place of the file, through a temporary file in the same folder; false
    // (nothing written) after a failed read or when the file cannot be written.
    bool Write();

    const std::string& Path() const { return FPath; }
    const std::string& Error() const { return FError; }
    bool Readable() const { return FReadable; }

    std::vector<std::unique_ptr<TCalcTemplete>> Templates;

private:
    std::string FPath;
    std::string FError;
    bool FReadable = true;
};
