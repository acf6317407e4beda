// The members of CMorvantixOPOSScannerSO with their initial values: the fields that other threads
// reach once the device is claimed (SharedMembers) and the rest of the OPOS state. Portable.
//
// Locking: membersLock (in SharedMembers) guards every field here too; the device texts are
// refreshed by the claim and hot-plug handlers while the caller's thread reads them.
#pragma once

#include "opos/OposConstants.h"
#include "service_object/claim/DeviceTexts.h"
#include "service_object/com/FixedText.h"
#include "service_object/events/SharedMembers.h"

#include <cstdint>

struct ScannerSOMembers : SharedMembers {
    FixedText<DeviceTexts::kNameLimit> DeviceName;
    FixedText<DeviceTexts::kDescriptionLimit> DeviceDescription;
    int32_t openResult = OPOS_E_CLOSED;
    int32_t ResultCode = OPOS_E_CLOSED;
    int32_t ResultCodeExtended = 0;  // never changed
    FixedText<127> CheckHealthText;
    int32_t CapStatisticsReporting = 1;
    int32_t CapUpdateStatistics = 1;
    int32_t CapCompareFirmwareVersion = 0;
    int32_t CapUpdateFirmware = 0;

    ScannerSOMembers() noexcept { ResetToInitialValues(); }

    // Every field back to its value at construction (State closed, openResult 101). The caller
    // holds membersLock, or owns the object alone.
    void ResetToInitialValues() noexcept;
    // What a successful OpenService sets: default device texts, State idle, standard power
    // reporting, power notification off and power state unknown.
    void ApplyOpenDefaults() noexcept;
};
