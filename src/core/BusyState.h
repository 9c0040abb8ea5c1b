#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// Whether a long command (the best-fit search and its question, a long save) is running while
// events keep flowing, and what happens to input meanwhile. Commands that would change what it
// works on are refused, and the status line says why. Input the user cannot give again (a
// Print Screen press, a picture put on the clipboard) is kept in order and carried out once the
// program is no longer busy.
class BusyState {
public:
    using Input = std::function<void()>;
    static constexpr std::size_t MaxWaiting = 16;

    // Marks the program busy for as long as it lives, also when an error ends the command.
    class [[nodiscard]] Scope {
    public:
        explicit Scope(BusyState& state, std::string reason);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BusyState& state_;
    };

    bool busy() const { return !reasons_.empty(); }
    // What keeps the program busy, for example "best-fit search"; empty when it is not.
    std::string reason() const { return busy() ? reasons_.back() : std::string(); }

    // A command was refused because the program is busy: the status line says so.
    void refuse();
    // Keeps input for later, behind the input already kept; `what` says what it does ("Joining
    // clip"), for a window to show while it runs. With MaxWaiting inputs already waiting it is
    // dropped, and while busy the status line counts it; returns whether it was kept.
    bool keep(Input input, std::string what = {});
    std::size_t waiting() const { return waiting_.size(); }
    // What the oldest kept input does; empty when none waits.
    std::string nextWhat() const { return waiting_.empty() ? std::string() : waiting_.front().what; }
    // The oldest kept input, taken out of the queue; empty while busy or when none waits.
    Input takeNext();

    // What the status line adds while busy: empty until a command was refused or input kept,
    // then "Busy: <reason>", with ", <n> waiting" and ", <m> dropped" where it applies.
    const std::string& note() const { return note_; }

    // The note changed: the status line should be shown again.
    std::function<void()> onNoteChanged;
    // The program is no longer busy and input waits: it should be carried out soon.
    std::function<void()> onWaitingInput;

private:
    void setNote(std::string note);
    void leave();

    std::vector<std::string> reasons_;
    struct Kept {
        Input input;
        std::string what;
    };
    std::deque<Kept> waiting_;
    std::size_t dropped_ = 0;
    std::string note_;
};

}  // namespace qm
