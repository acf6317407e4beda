// The fixed texts and numbers that the service object reports about itself. The device texts
// and their limits are the claim's (service_object/claim/DeviceTexts.h).
#pragma once

#include "MorvantixVersion.h"

#include <cstdint>
#include <string_view>

namespace service_texts {

constexpr std::u16string_view kServiceObjectDescription = u"Morvantix OPOS Scanner (Barcode) Service Object";
// The kit's version (the top CMakeLists.txt) in the OPOS form.
constexpr int32_t kServiceObjectVersion = MORVANTIX_KIT_VERSION_OPOS;

}  // namespace service_texts
