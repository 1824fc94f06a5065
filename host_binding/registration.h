// Handing definition records to the host. On hosts below 5.9 the method table of a class,
// control or module is first swapped for a copy of 3-word records, which the host keeps.
#pragma once

#include "records.h"

namespace hostbinding {

inline constexpr double kThreeWordMethodsBelow = 5.9;

void RegisterClassRecord(ClassRecord* record);
void RegisterControlRecord(ControlRecord* record);
void RegisterModuleRecord(ModuleRecord* record);
void RegisterMethodRecord(MethodRecord* record);

}  // namespace hostbinding

// Each plug-in defines this; REALPluginMain calls it once, after announcing interface version 9.
void PluginRegister();
