/*
 * Keeps a stack of busy reasons, a queue of postponed input and a note built from both. When the
 * last Scope ends, the note is cleared and onWaitingInput fires if input waits; takeNext then
 * yields one input per call.
 */
#include "core/BusyState.h"

namespace qm {

BusyState::Scope::Scope(BusyState& state, std::string reason) : state_(state)
{
    state_.reasons_.push_back(std::move(reason));
}

BusyState::Scope::~Scope() { state_.leave(); }

void BusyState::leave()
{
    reasons_.pop_back();
    // The end of a nested Scope leaves the note and the dropped count alone.
    if (busy()) return;
    dropped_ = 0;
    setNote({});
    if (!waiting_.empty() && onWaitingInput) onWaitingInput();
}

void BusyState::refuse()
{
    // keep also calls this when nothing is running; the input is then queued without a note.
    if (!busy()) return;
    std::string note = "Busy: " + reason();
    if (!waiting_.empty()) note += ", " + std::to_string(waiting_.size()) + " waiting";
    if (dropped_ > 0) note += ", " + std::to_string(dropped_) + " dropped";
    setNote(std::move(note));
}

bool BusyState::keep(Input input, std::string what)
{
    const bool kept = waiting_.size() < MaxWaiting;
    if (kept) waiting_.push_back({std::move(input), std::move(what)});
    else ++dropped_;
    refuse();
    return kept;
}

BusyState::Input BusyState::takeNext()
{
    if (busy() || waiting_.empty()) return {};
    Input next = std::move(waiting_.front().input);
    waiting_.pop_front();
    return next;
}

void BusyState::setNote(std::string note)
{
    if (note == note_) return;
    note_ = std::move(note);
    if (onNoteChanged) onNoteChanged();
}

}  // namespace qm
