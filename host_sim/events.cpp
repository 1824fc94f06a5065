// Programs' implementations of control events, found by plug-ins through GetEventInstance.
#include "host_sim_impl.h"

namespace hostsim {
namespace {

// A declared Boolean is matched by an Integer handler argument, not by a Boolean one; for other
// types the two kinds must be equal.
bool CrossesAs(const Parameter& p, ArgKind given) {
  ArgKind declared = KindOfType(p.type);
  if (declared == ArgKind::Boolean) return given == ArgKind::Integer;  // 32-bit, low byte counts
  return declared == given;
}

}  // namespace

// Makes all its checks before it changes anything, so a call that throws leaves an earlier handler
// for the event installed.
void Host::installEvent(REALobject control, std::string_view event,
                        const std::vector<ArgKind>& kinds, HostFunction trampoline,
                        const void* signature, std::shared_ptr<void> handler) {
  auto it = impl_->objects.find(control);
  if (it == impl_->objects.end()) throw CallError("event handler for no live control");
  const ClassInfo* info = registry_.findClass(impl_->classes[it->second->classIndex].name);
  const EventInfo* found = nullptr;
  if (info != nullptr)
    for (const EventInfo& e : info->events)
      if (SameName(e.declaration.name, event)) found = &e;
  if (found == nullptr) throw CallError("no event " + std::string(event));
  const auto& params = found->declaration.parameters;
  // The counts are compared first, which keeps kinds[i] in range in the loop below. An event
  // declared with a result is refused.
  bool fits = params.size() == kinds.size() && found->declaration.returnType.empty();
  for (size_t i = 0; fits && i < params.size(); ++i) fits = CrossesAs(params[i], kinds[i]);
  if (!fits) throw CallError("the handler does not fit \"" + found->declarationText + "\"");
  // FindEventHandler tells slots apart by control and signature alone, so two events sharing both
  // could not be told apart. Replacing the handler of the same event passes, since its eventWord
  // is equal.
  for (auto& slot : impl_->events)
    if (slot->control == control && slot->signature == signature &&
        slot->eventWord != found->hostWord)
      throw CallError("two events of one control with the same argument types");
  // Dropping the old slot keeps one slot for each control and event.
  clearEventHandler(control, event);
  auto slot = std::make_unique<EventSlot>();
  slot->control = control;
  slot->eventWord = found->hostWord;
  slot->event = found->declaration.name;
  slot->trampoline = trampoline;
  slot->signature = signature;
  slot->handler = std::move(handler);
  impl_->events.push_back(std::move(slot));
}

void Host::clearEventHandler(REALobject control, std::string_view event) {
  auto& events = impl_->events;
  // Runs from the end, so an erase shifts only slots already visited.
  for (size_t i = events.size(); i-- > 0;)
    if (events[i]->control == control && SameName(events[i]->event, event))
      events.erase(events.begin() + static_cast<long>(i));
}

// The count lives in the slot, so clearing or replacing the handler discards it.
int Host::eventCalls(REALobject control, std::string_view event) const {
  for (const auto& slot : impl_->events)
    if (slot->control == control && SameName(slot->event, event)) return slot->calls;
  return 0;
}

// Static, so it looks in the current host, and it counts the call as it finds the handler. The
// result points into the slot: it stays valid while other slots are added, but not once this one
// is erased.
const std::shared_ptr<void>* Host::FindEventHandler(REALobject control, const void* signature) {
  for (auto& slot : Current().impl_->events)
    if (slot->control == control && slot->signature == signature) {
      ++slot->calls;
      return &slot->handler;
    }
  return nullptr;
}

// Looks up by the event's word rather than by signature and leaves the call count alone; null
// means no handler is installed.
HostFunction FindEventTrampoline(Host& host, REALobject control, Word eventWord) {
  for (const auto& slot : host.impl().events)
    if (slot->control == control && slot->eventWord == eventWord) return slot->trampoline;
  return nullptr;
}

// Slots are matched by handle, so any left behind would answer for a later control given the same
// handle.
void ForgetEvents(Host& host, REALobject control) {
  auto& events = host.impl().events;
  for (size_t i = events.size(); i-- > 0;)
    if (events[i]->control == control) events.erase(events.begin() + static_cast<long>(i));
}

}  // namespace hostsim
