// Properties as the host's own code reaches them.
#include "host_sim_impl.h"

namespace hostsim {

// Searches the properties registered for the object's own class and does not go on to its
// superclass. The kind must match too, so that a caller cannot read a field with the wrong width;
// each mismatch throws CallError.
const PropertyInfo& Host::property(REALobject self, std::string_view name, ArgKind kind) const {
  auto it = impl_->objects.find(self);
  if (it == impl_->objects.end())
    throw CallError("property " + std::string(name) + " of no live object");
  const ClassInfo* info = registry_.findClass(impl_->classes[it->second->classIndex].name);
  if (info != nullptr)
    for (const PropertyInfo& p : info->properties) {
      if (!SameName(p.name, name)) continue;
      if (KindOfType(p.type) != kind)
        throw CallError("property " + p.name + " is " + p.type + ", not the type asked for");
      return p;
    }
  throw CallError("no property " + std::string(name) + " in " +
                  impl_->classes[it->second->classIndex].name);
}

unsigned char* Host::fieldOf(REALobject self, const PropertyInfo& p) {
  // The parameter serves as a byte offset here. ReadProperties checks it against the instance size
  // only for properties with a standard getter or setter.
  return instanceData(self) + p.parameter;
}

// The new value gains its holder before the old one is released, so storing the same value again
// goes from one holder to two and back to one, never through zero. Null just clears the field.
void Host::storeReference(REALobject self, const PropertyInfo& p, const void* value,
                          bool isString) {
  unsigned char* field = fieldOf(self, p);
  void* old = nullptr;
  std::memcpy(&old, field, sizeof old);
  if (value != nullptr) {
    std::string where = "the host's field " + p.name;
    if (isString) {
      if (SimString* s = LiveString(*this, static_cast<REALstring>(const_cast<void*>(value)))) {
        s->holders.push_back({where});
        s->record.refCount = s->holders.size();
      }
    } else if (SimObject* o =
                   LiveObject(*this, static_cast<REALobject>(const_cast<void*>(value)))) {
      o->holders.push_back({where});
    }
  }
  // Written before the release, so that code run by the release already finds the new value in the
  // field.
  std::memcpy(field, &value, sizeof value);
  if (old == nullptr) return;
  if (isString)
    ReleaseString(*this, static_cast<REALstring>(old), "the host's field");
  else
    ReleaseObject(*this, static_cast<REALobject>(old), "the host's field");
}

}  // namespace hostsim
