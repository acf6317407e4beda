// The module object of MorvantixOposSO.dll: one class (CMorvantixOPOSScannerSO), the AppID, the
// registry scripts and the type library of the deliverable.
#pragma once

#include "platform/com/ComModule.h"

class COPOSScannerSOModule : public platform::com::ComModule {
public:
    COPOSScannerSOModule() noexcept;

    // Stores the instance handle (the hot-plug monitor's window needs it) and builds the
    // process-wide symbology code table before any service object exists. False refuses the load.
    bool Initialize(HINSTANCE instance) noexcept override;
};

