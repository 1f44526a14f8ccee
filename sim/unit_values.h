#pragma once
// A simulated unit's settings by name, for tests that follow units through updates, power
// cycles and users: instrument settings by their command word, calibration slots as "cal N",
// each record list as one value ("eqn", "user": the records sorted, one per line, since an
// update may write them back in another order); a logger's by the names of its memory, its
// serial number as "sn". Absent values are absent from the map.

#include <map>
#include <string>

#include "sim/sim_device.h"

using UnitValues = std::map<std::string, std::string>;

UnitValues ReadUnitValues(SimDevice& dev);

// Changes one value as the unit's user would (keys as ReadUnitValues names them; text values
// only). False when the unit has no such value or refuses it.
bool ChangeUnitValue(SimDevice& dev, const std::string& key, const std::string& value);

// Leaves an instrument holding its serial number and nothing else, as a restore cut short
// after the serial number went back leaves it. False for a unit that is no instrument or holds
// no serial number.
bool KeepOnlySerialNumber(SimDevice& dev);
// Leaves an instrument holding nothing, as its flash leaves it. False for a unit that is no
// instrument.
bool EraseInstrumentSettings(SimDevice& dev);
