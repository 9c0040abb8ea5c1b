#pragma once

#include <string>

namespace qm {

// The user's home folder: $HOME, else the password database's entry, else "/tmp".
std::string homeFolder();

}  // namespace qm
