// Exception types of the common library, caught by the per-operation handlers.
#pragma once
#include <stdexcept>
#include <string>

// Stands for the platform's array-bounds error: an index outside a list's items.
class EArrayBounds : public std::out_of_range {
public:
    EArrayBounds(int index, int count)
        : std::out_of_range("array bounds exceeded: index " + std::to_string(index) + " of " +
                            std::to_string(count)),
          Index(index), Count(count) {}
    int Index;
    int Count;
};

// The message of the exception being handled; call it inside a catch block only.
inline std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
