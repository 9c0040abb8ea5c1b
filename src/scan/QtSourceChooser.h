#pragma once

#include "scan/SourceChooser.h"

class QWidget;

namespace qm {

// A modal list of the installed sources with OK and Cancel.
class QtSourceChooser : public SourceChooser {
public:
    explicit QtSourceChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::size_t> choose(const std::vector<SourceInfo>& sources, std::optional<std::size_t> current) override;

private:
    QWidget* parent_;
};

}  // namespace qm
