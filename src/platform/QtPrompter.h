#pragma once

#include "platform/Prompter.h"

class QWidget;

namespace qm {

// Modal message boxes over the given parent window.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    bool ask(const std::string& caption, const std::string& text, BoxIcon icon, BoxButtons buttons) override;
    void tell(const std::string& caption, const std::string& text, BoxIcon icon) override;

private:
    QWidget* parent_;
};

}  // namespace qm
