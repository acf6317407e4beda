// DeviceName and DeviceDescription: the default text, and the texts built from the scanner's
// model name once a scanner is claimed. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace DeviceTexts {

constexpr std::size_t kNameLimit = 30;
constexpr std::size_t kDescriptionLimit = 128;

// "Morvantix" + " " + "Barcode Scanner": both texts while no scanner is claimed.
constexpr std::u16string_view kDefault = u"Morvantix Barcode Scanner";

// The 8-bit model name is widened byte by byte (platform/text), so that no locale setting of
// the process changes it.
// "Morvantix <model> Scanner", cut to kNameLimit characters.
std::u16string NameFor(std::string_view model);
// "Morvantix <model> Barcode Scanner", cut to kDescriptionLimit characters.
std::u16string DescriptionFor(std::string_view model);

}  // namespace DeviceTexts
