/*
 * Ends error texts with a full stop by an unsigned byte comparison, so UTF-8 letters count as
 * above "." and "Done!" stays unchanged.
 */
#include "core/CommandError.h"

namespace qm {

std::string errorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace qm
