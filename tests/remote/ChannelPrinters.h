#pragma once

#include "platform/InstanceChannel.h"

#include <QString>

#include <ostream>
#include <string>

// How the channel tests' failures show a text and a delivery.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace qm {
inline void PrintTo(Delivery delivery, std::ostream* out)
{
    static constexpr const char* Names[] = {"Delivered", "NoInstance", "Refused", "Untrusted", "NoAnswer"};
    *out << Names[int(delivery)];
}
}  // namespace qm
