// Health and statistics.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"
#include "tool/check/XmlDom.h"

#include <algorithm>

namespace tool::check {
namespace {

using opos_client::COposScanner;

void Internal(Session& s) {
    s.Arrange(DeviceState::Enabled);
    s.ExpectResult(s.Call(L"CheckHealth", [](COposScanner& c) { return c.CheckHealth(OPOS_CH_INTERNAL); }),
                   OPOS_SUCCESS, L"CheckHealth(CH_INTERNAL) succeeds on a working, enabled device");
    // Has to follow the CheckHealth call above, whose result the text describes. Only its being
    // non-empty is judged, since the wording is the service object's own.
    s.ExpectTrue(!s.Get(&COposScanner::GetCheckHealthText, L"CheckHealthText").empty(),
                 L"CheckHealthText reports the result of the last CheckHealth", L"a text", L"an empty text");
}

// Stops one step short of Enabled, so that the missing enable is the reason under test and not a
// missing claim.
void NeedsEnabled(Session& s) {
    s.Arrange(DeviceState::Claimed);
    s.ExpectResult(s.Call(L"CheckHealth", [](COposScanner& c) { return c.CheckHealth(OPOS_CH_INTERNAL); }),
                   OPOS_E_DISABLED, L"CheckHealth needs an enabled device (E_DISABLED)");
}

// The document for names ("" for all), parsed by the platform's XML parser.
XmlElement Retrieve(Session& s, const std::wstring& names) {
    std::wstring text;
    const long result = s.RetrieveStatistics(names, &text);
    s.ExpectResult(result, OPOS_SUCCESS, L"RetrieveStatistics succeeds on an enabled device that reports statistics");
    XmlParse parse = ParseXml(text);
    // Fail must not return here: the next line dereferences root without another test.
    if (!parse.root) s.Fail(L"RetrieveStatistics returns a well-formed XML document", L"well-formed XML", parse.error);
    // Returned by value, because parse ends with this function.
    return *parse.root;
}

// The names of the statistics a document reports (its Parameter elements).
std::vector<std::wstring> StatisticNames(Session& s, const XmlElement& root) {
    std::vector<std::wstring> names;
    // An empty result is no failure here. Document fails on it, while Named and Update skip, so
    // the decision is left to the caller.
    for (const XmlElement& parameter : root.Descendants(L"Parameter")) {
        const auto name = parameter.Children(L"Name");
        const auto value = parameter.Children(L"Value");
        // Both counts must be exactly 1, so a second Name fails as a missing one does. The index
        // name[0] below rests on this expectation ending the check when it fails. What the Value
        // holds is not judged.
        s.ExpectTrue(name.size() == 1 && value.size() == 1, L"each statistic is a Parameter with one Name and one Value",
                     L"Name and Value", std::to_wstring(name.size()) + L" Name, " + std::to_wstring(value.size()) +
                                            L" Value");
        // Names are kept as they come: one that is reported twice appears twice in the result.
        names.push_back(name[0].Text());
    }
    return names;
}

// Works from the outside in: the root's name, its one Equipment, the elements in that, the
// category's attribute, and last the statistics. The order matters, as later steps index into
// lists whose size an earlier step has established.
void Document(Session& s) {
    s.Arrange(DeviceState::Enabled);
    // Without the capability the refusal is all there is to judge, so the check ends normally
    // after it instead of being skipped.
    if (!s.Get(&COposScanner::GetCapStatisticsReporting, L"CapStatisticsReporting")) {
        s.ExpectResult(s.RetrieveStatistics(L""), OPOS_E_ILLEGAL,
                       L"RetrieveStatistics is refused when CapStatisticsReporting is false (E_ILLEGAL)");
        return;
    }
    const XmlElement root = Retrieve(s, L"");
    s.ExpectTrue(root.Name() == L"UPOSStat", L"the statistics document's root element is UPOSStat", L"UPOSStat",
                 root.Name());
    const auto equipment = root.Children(L"Equipment");
    s.ExpectTrue(equipment.size() == 1, L"the statistics document has one Equipment element", L"1",
                 std::to_wstring(equipment.size()));
    // Exactly one of each is required, which is also what makes the [0] on DeviceCategory below
    // valid.
    for (const wchar_t* name : {L"UnifiedPOSVersion", L"DeviceCategory", L"ManufacturerName", L"ModelName"}) {
        s.ExpectTrue(equipment[0].Children(name).size() == 1,
                     std::wstring(L"the Equipment element names the ") + name, L"one " + std::wstring(name),
                     L"none");
    }
    // The attribute may be absent, so category is tested before each dereference, and the failure
    // text tells a missing attribute from a wrong value. The comparison is exact, including case.
    const auto category = equipment[0].Children(L"DeviceCategory")[0].Attribute(L"UPOS");
    s.ExpectTrue(category && *category == L"Scanner", L"DeviceCategory's UPOS attribute is the device class Scanner",
                 L"Scanner", category ? L"\"" + *category + L"\"" : L"no UPOS attribute");
    s.ExpectTrue(!StatisticNames(s, root).empty(),
                 L"a device with CapStatisticsReporting reports statistics (Parameter elements)", L"one or more",
                 L"none");
}

void Named(Session& s) {
    s.Arrange(DeviceState::Enabled);
    // Document already judges the refusal, so nothing is left to test here. Skip has to end the
    // check, or the code below would run without the capability.
    if (!s.Get(&COposScanner::GetCapStatisticsReporting, L"CapStatisticsReporting")) {
        s.Skip(L"CapStatisticsReporting is false");
    }
    // The full document is fetched first to obtain a name the device is known to report, so the
    // check needs no fixed list of statistics.
    const std::vector<std::wstring> all = StatisticNames(s, Retrieve(s, L""));
    if (all.empty()) s.Skip(L"the document reports no statistic to ask for by name");
    const std::vector<std::wstring> one = StatisticNames(s, Retrieve(s, all[0]));
    // Looks for the name among those returned and does not compare the whole list, so further
    // statistics in the answer do not fail the check.
    s.ExpectTrue(std::find(one.begin(), one.end(), all[0]) != one.end(),
                 L"RetrieveStatistics of one name reports that statistic", all[0], L"not in the document");
}

// Two capabilities decide the path. Without CapUpdateStatistics both calls must be refused, which
// needs no statistic name, so that case is settled before CapStatisticsReporting is read. With it,
// a name has to come from the retrieved document first.
void Update(Session& s) {
    s.Arrange(DeviceState::Enabled);
    const BOOL updating = s.Get(&COposScanner::GetCapUpdateStatistics, L"CapUpdateStatistics");
    if (!updating) {
        s.ExpectResult(s.Call(L"ResetStatistics", [](COposScanner& c) { return c.ResetStatistics(L""); }),
                       OPOS_E_ILLEGAL, L"ResetStatistics is refused when CapUpdateStatistics is false (E_ILLEGAL)");
        s.ExpectResult(s.Call(L"UpdateStatistics", [](COposScanner& c) { return c.UpdateStatistics(L""); }),
                       OPOS_E_ILLEGAL, L"UpdateStatistics is refused when CapUpdateStatistics is false (E_ILLEGAL)");
        return;
    }
    if (!s.Get(&COposScanner::GetCapStatisticsReporting, L"CapStatisticsReporting")) {
        s.Skip(L"CapStatisticsReporting is false: no statistic names to update");
    }
    const std::vector<std::wstring> names = StatisticNames(s, Retrieve(s, L""));
    if (names.empty()) s.Skip(L"the document reports no statistic to update");
    const std::wstring name = names[0];
    // UpdateStatistics takes name=value: for a statistic called GoodScanCount the argument is
    // GoodScanCount=0, while ResetStatistics below takes the bare name. Each lambda holds its own
    // copy of name. Only the result codes are judged; the value is not read back.
    s.ExpectResult(s.Call(L"UpdateStatistics", [name](COposScanner& c) { return c.UpdateStatistics(name + L"=0"); }),
                   OPOS_SUCCESS, L"UpdateStatistics of a reported statistic succeeds when CapUpdateStatistics is true");
    s.ExpectResult(s.Call(L"ResetStatistics", [name](COposScanner& c) { return c.ResetStatistics(name); }),
                   OPOS_SUCCESS, L"ResetStatistics of a reported statistic succeeds when CapUpdateStatistics is true");
}

}  // namespace

std::vector<Check> HealthChecks() {
    return {{L"health", L"CheckHealth internal and CheckHealthText", Internal},
            {L"health", L"CheckHealth needs an enabled device", NeedsEnabled}};
}

// Each of these arranges the Enabled state and retrieves its own document, so none depends on
// another having run before it.
std::vector<Check> StatisticsChecks() {
    return {{L"statistics", L"RetrieveStatistics document", Document},
            {L"statistics", L"a statistic retrieved by name", Named},
            {L"statistics", L"ResetStatistics and UpdateStatistics", Update}};
}

}  // namespace tool::check
