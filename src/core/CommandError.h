#pragma once

#include <stdexcept>
#include <string>

namespace qm {

// The one error a failing command raises. Its message is what the user sees in the
// standard error box.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};

// The text of the standard error box: the message with a full stop added when its last
// character sorts after ".".
std::string errorBoxText(const std::string& message);

}  // namespace qm
