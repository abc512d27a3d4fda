// The single-instance mark of a run mode: an exclusive lock on a file of the user's runtime folder,
// held as long as the mark lives. The system drops the lock with its holder, so an instance that
// crashed never blocks the next start.
#pragma once
#include <string>

class TInstanceMark {
public:
    TInstanceMark() = default;
    ~TInstanceMark();
    TInstanceMark(const TInstanceMark&) = delete;
    TInstanceMark& operator=(const TInstanceMark&) = delete;

    enum class TResult { Taken, HeldElsewhere, Unavailable };
    // Takes the mark of name; HeldElsewhere while another holder (this process or another) has it;
    // Unavailable when no private runtime folder or lock file can be had (then nothing is held).
    TResult Take(const std::string& name);
    bool Held() const { return FFd >= 0; }
    const std::string& Path() const { return FPath; }

    // The user's private runtime folder: $XDG_RUNTIME_DIR, else quorvista-<uid> under $TMPDIR or /tmp
    // (made mode 0700 when missing); empty when the folder is not the user's own or others may enter.
    static std::string RuntimeFolder();

private:
    void Release();

    int FFd = -1;
    std::string FPath;
};
