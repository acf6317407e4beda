/*
 * Both texts come from one builder and differ only in their tail and length limit.
 */
#include "service_object/claim/DeviceTexts.h"

#include "platform/text/TextConversion.h"

namespace DeviceTexts {

namespace {

std::u16string Built(std::string_view model, std::u16string_view tail, std::size_t limit) {
    std::u16string text = u"Morvantix ";
    text += platform::text::WidenLatin1<char16_t>(model);
    text += u' ';
    text += tail;
    // The end goes first: "Morvantix " and " Scanner" take 18 of 30 characters, so a model name
    // over 12 cuts into "Scanner".
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::u16string NameFor(std::string_view model) {
    return Built(model, u"Scanner", kNameLimit);
}

std::u16string DescriptionFor(std::string_view model) {
    return Built(model, u"Barcode Scanner", kDescriptionLimit);
}

}  // namespace DeviceTexts
