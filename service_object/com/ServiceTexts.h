// The fixed texts and numbers that the service object reports about itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace service_texts {

constexpr std::u16string_view kMaker = u"Morvantix";
// "Morvantix" + " " + "Barcode Scanner": DeviceName and DeviceDescription until a scanner is claimed.
constexpr std::u16string_view kDefaultDeviceText = u"Morvantix Barcode Scanner";
constexpr std::u16string_view kServiceObjectDescription = u"Morvantix OPOS Scanner (Barcode) Service Object";
// Version 1.14.2 as major * 1000000 + minor * 1000 + build.
constexpr int32_t kServiceObjectVersion = 1014002;

// CheckHealthText before a claim and while disabled.
constexpr std::u16string_view kHealthNotClaimed = u"Device NOT claimed";
constexpr std::u16string_view kHealthNotEnabled = u"Device NOT enabled";
constexpr std::u16string_view kHealthOffline = u"Internal HCheck: Offline";

}  // namespace service_texts
