#pragma once

#include <string>

namespace qm {

enum class BoxIcon { None, Question, Information, Warning, Error };
enum class BoxButtons { Ok, OkCancel, YesNo };

// Questions and message boxes. The window implements it with modal message boxes;
// tests answer with a fake.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Asks and returns true for OK or Yes; any other answer, or closing the box, is false.
    virtual bool ask(const std::string& caption, const std::string& text, BoxIcon icon, BoxButtons buttons) = 0;
    // Shows a message with an OK button.
    virtual void tell(const std::string& caption, const std::string& text, BoxIcon icon) = 0;
};

// The question the program asks before unsaved work is lost.
inline bool confirmDiscard(Prompter& prompter)
{
    return prompter.ask("Confirm", "Picture not saved. Continue?", BoxIcon::Question, BoxButtons::YesNo);
}

}  // namespace qm
