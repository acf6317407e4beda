/*
 * Gives the COM base class a description of the one class this DLL creates, and refuses the load
 * when the symbology table or the base cannot be set up.
 */
#include "service_object/com/COPOSScannerSOModule.h"

#include "platform/com/ClassFactory.h"
#include "scan_data/SymbologyCodeTable.h"
#include "service_object/com/CMorvantixOPOSScannerSO.h"
#include "service_object/com/ModuleIds.h"

namespace {

const platform::com::ClassEntry kClasses[] = {
    {&CLSID_MorvantixOPOSScannerSO, &platform::com::ClassFactory<CMorvantixOPOSScannerSO>::GetClassObject,
     IDR_MORVANTIXOPOSSCANNERSO},
};

// Stays above the module object, whose constructor is handed this description.
const platform::com::ModuleDescription kDescription = {&kMorvantixOposSOAppId, IDR_MORVANTIXOPOSSO, kClasses,
                                                       sizeof kClasses / sizeof kClasses[0]};

}  // namespace

COPOSScannerSOModule scannerSOModule;  // the DLL's one module object

COPOSScannerSOModule::COPOSScannerSOModule() noexcept : ComModule(kDescription) {}

bool COPOSScannerSOModule::Initialize(HINSTANCE instance) noexcept {
    try {
        // Built for its side effect; an exception must be caught here, since leaving a noexcept
        // function would end the process.
        SymbologyCodeTable::Instance();
    } catch (...) {
        return false;
    }
    return ComModule::Initialize(instance);
}
