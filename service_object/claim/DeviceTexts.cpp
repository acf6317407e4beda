#include "service_object/claim/DeviceTexts.h"

namespace DeviceTexts {

namespace {

std::u16string Built(std::string_view model, std::u16string_view tail, std::size_t limit) {
    std::u16string text = u"Morvantix ";
    text += Widen(model);
    text += u' ';
    text += tail;
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::u16string Widen(std::string_view narrow) {
    std::u16string wide;
    wide.reserve(narrow.size());
    for (const char c : narrow) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::u16string NameFor(std::string_view model) {
    return Built(model, u"Scanner", kNameLimit);
}

std::u16string DescriptionFor(std::string_view model) {
    return Built(model, u"Barcode Scanner", kDescriptionLimit);
}

}  // namespace DeviceTexts
