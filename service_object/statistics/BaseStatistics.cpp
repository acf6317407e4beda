/*
 * Works out which statistics a selection text means and passes the work to the hooks of the
 * derived class. Retrieve, Reset and Update each take lock_, try the whole-group selections first
 * and otherwise treat the text as a list. A list goes through CheckNames before the first hook
 * runs, so an unknown name refuses the call before any statistic is changed. Retrieve collects
 * what the hooks append and has StatisticsDocument build the document around it.
 */
#include "service_object/statistics/BaseStatistics.h"

#include "service_object/statistics/StatisticsDocument.h"
#include "service_object/statistics/StatisticsText.h"

namespace {

constexpr std::string_view kAllUnifiedPOS = "U_";
constexpr std::string_view kAllManufacturer = "M_";
// The two quote characters are part of the selector: ""=5 matches, while =5 does not and is
// handled as a list.
constexpr std::string_view kUpdateAll = "\"\"=";
constexpr std::string_view kUpdateAllUnifiedPOS = "U_=";
constexpr std::string_view kUpdateAllManufacturer = "M_=";

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix compares unequal instead of
    // throwing.
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view VersionOf(std::string_view text) {
    // Without a dot the text is kept whole. Only the last part is cut, so a two-part "1.14" would
    // become "1".
    const auto dot = text.rfind('.');
    return dot == std::string_view::npos ? text : text.substr(0, dot);
}

}  // namespace

BaseStatistics::BaseStatistics(std::string_view versionText) : version_(VersionOf(versionText)) {}

void BaseStatistics::SetDevice(StatisticsDevice* device) {
    std::lock_guard<std::mutex> guard(lock_);
    device_ = device;
}

bool BaseStatistics::CheckNames(const std::vector<std::string_view>& items, bool equipmentAllowed) const {
    for (const auto item : items) {
        const auto name = StatisticsText::NameOf(item);
        if (IsStatistic(name)) continue;
        if (equipmentAllowed && StatisticsDocument::IsEquipmentName(name)) continue;
        return false;
    }
    return true;
}

bool BaseStatistics::Retrieve(std::string_view names, std::string& out) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string eventText;
    if (names.empty()) {
        AppendUnifiedPOSStatistics(eventText);
        AppendManufacturerStatistics(eventText);
    } else if (names == kAllUnifiedPOS) {
        AppendUnifiedPOSStatistics(eventText);
    } else if (names == kAllManufacturer) {
        AppendManufacturerStatistics(eventText);
    } else {
        const auto items = StatisticsText::Split(names);
        if (!CheckNames(items, true)) return false;
        // Equipment names are accepted but add nothing: the equipment section lists them all.
        for (const auto item : items) {
            const auto name = StatisticsText::NameOf(item);
            if (IsStatistic(name)) AppendStatistic(eventText, name);
        }
    }
    // Built while lock_ is still held, because the document reads device_ and SetDevice must not
    // swap it meanwhile.
    out = StatisticsDocument::Build(version_, eventText, device_);
    return true;
}

bool BaseStatistics::Reset(std::string_view names) {
    std::lock_guard<std::mutex> guard(lock_);
    // The && stops at the first failure: if the UnifiedPOS group fails, the manufacturer group is
    // not reset.
    if (names.empty()) return ResetUnifiedPOSStatistics() && ResetManufacturerStatistics();
    if (names == kAllUnifiedPOS) return ResetUnifiedPOSStatistics();
    if (names == kAllManufacturer) return ResetManufacturerStatistics();
    const auto items = StatisticsText::Split(names);
    if (!CheckNames(items, false)) return false;
    for (const auto item : items) {
        const auto name = StatisticsText::NameOf(item);
        // The first failing reset ends the loop; names earlier in the list stay reset.
        if (IsStatistic(name) && !ResetStatistic(name)) return false;
    }
    return true;
}

bool BaseStatistics::Update(std::string_view text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (text.find('=') == std::string_view::npos) return false;
    // The hooks get the whole text, selector included, and have to take the value from behind the
    // "=" themselves.
    if (StartsWith(text, kUpdateAll)) return UpdateUnifiedPOSStatistics(text) && UpdateManufacturerStatistics(text);
    if (StartsWith(text, kUpdateAllUnifiedPOS)) return UpdateUnifiedPOSStatistics(text);
    if (StartsWith(text, kUpdateAllManufacturer)) return UpdateManufacturerStatistics(text);
    const auto items = StatisticsText::Split(text);
    if (!CheckNames(items, false)) return false;
    for (const auto item : items) {
        if (IsStatistic(StatisticsText::NameOf(item)) && !UpdateStatistic(item)) return false;
    }
    return true;
}
