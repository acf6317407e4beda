// The control's [in, out] and [out] parameters through IDispatch::Invoke, as a typed caller
// passes them (VT_BYREF|VT_I4, VT_BYREF|VT_BSTR) and as a script passes its variables
// (VT_BYREF|VT_VARIANT, holding the right type, nothing, or a script's short integer): both give
// the same result and write the same value back. The test's service object writes every
// by-reference parameter from what came in.
#include "control_object/tests/ControlTestMain.h"
#include "opos/OposConstants.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace control_testing {
namespace {

using platform::com::DispatchArguments;
using platform::com::UniqueVariant;

// A value as a caller holds it before the call.
struct Value {
    VARTYPE type;  // VT_EMPTY, VT_I2, VT_I4 or VT_BSTR
    LONG number;
    const wchar_t* text;
};
constexpr Value Empty() { return {VT_EMPTY, 0, nullptr}; }
constexpr Value Number(LONG n) { return {VT_I4, n, nullptr}; }
constexpr Value Short(LONG n) { return {VT_I2, n, nullptr}; }
constexpr Value Text(const wchar_t* t) { return {VT_BSTR, 0, t}; }

UniqueVariant Make(const Value& value) {
    UniqueVariant v;
    if (value.type == VT_BSTR) return UniqueVariant::String(value.text);
    v->vt = value.type;
    if (value.type == VT_I2) v->iVal = static_cast<SHORT>(value.number);
    if (value.type == VT_I4) v->lVal = value.number;
    return v;
}

// "I4 7005", "BSTR echo in": the type and the value a caller finds after the call.
std::wstring Describe(const VARIANT& value) {
    if (value.vt == VT_I4) return L"I4 " + std::to_wstring(value.lVal);
    if (value.vt == VT_BSTR) return L"BSTR " + std::wstring(platform::com::UniqueBstr::ViewOf(value.bstrVal));
    return L"vt " + std::to_wstring(value.vt);
}

struct Argument {
    bool byReference;
    Value typed;   // a typed caller's storage (or the value passed)
    Value script;  // a script's variable
};

struct Row {
    const char* name;
    DISPID method;
    std::vector<Argument> arguments;
    std::vector<std::wstring> written;  // the by-reference values afterwards, in declared order
};

class ControlByReferenceTest : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        FakeServiceObject::next = FakeBehaviour{};
        ASSERT_EQ(control.Open(FakeServiceObjectInstallation::kDevice), OPOS_SUCCESS);
    }

    // Calls the row's method with every by-reference argument passed typed or as a script's
    // variable; returns the result code and the values written back.
    LONG Call(bool asScript, std::vector<std::wstring>& written) {
        const Row& row = GetParam();
        std::vector<UniqueVariant> storage(row.arguments.size());
        DispatchArguments arguments;
        for (std::size_t i = 0; i < row.arguments.size(); ++i) {
            const Argument& argument = row.arguments[i];
            storage[i] = Make(asScript ? argument.script : argument.typed);
            if (!argument.byReference) {
                arguments.Add(std::move(storage[i]));
                continue;
            }
            UniqueVariant reference;
            if (asScript) {
                reference->vt = VT_BYREF | VT_VARIANT;
                reference->pvarVal = storage[i].Get();
            } else {
                reference->vt = static_cast<VARTYPE>(VT_BYREF | storage[i]->vt);
                reference->byref = &storage[i]->lVal;  // the value's storage, whatever its type
            }
            arguments.Add(std::move(reference));
        }
        UniqueVariant result;
        EXPECT_EQ(platform::com::InvokeMethod(control.Get(), row.method, arguments, result.Put()), S_OK);
        for (std::size_t i = 0; i < row.arguments.size(); ++i)
            if (row.arguments[i].byReference) written.push_back(Describe(*storage[i]));
        return result->vt == VT_I4 ? result->lVal : -1;
    }

    ControlDriver control;
};

TEST_P(ControlByReferenceTest, ATypedReferenceAndAScriptsVariableGiveTheSameResultAndValue) {
    std::vector<std::wstring> typed;
    std::vector<std::wstring> script;
    EXPECT_EQ(Call(false, typed), OPOS_SUCCESS);
    EXPECT_EQ(Call(true, script), OPOS_SUCCESS);
    EXPECT_EQ(typed, GetParam().written);
    EXPECT_EQ(script, typed);
}

INSTANTIATE_TEST_SUITE_P(
    EveryByReferenceParameter, ControlByReferenceTest,
    testing::Values(
        Row{"RetrieveStatisticsAll", opos_client::kRetrieveStatistics, {{true, Text(L""), Empty()}},
            {L"BSTR <UPOSStat></UPOSStat>"}},
        Row{"RetrieveStatisticsSelected", opos_client::kRetrieveStatistics,
            {{true, Text(L"GoodScanCount"), Text(L"GoodScanCount")}}, {L"BSTR <UPOSStat>GoodScanCount</UPOSStat>"}},
        Row{"DirectIO", opos_client::kDirectIO,
            {{false, Number(7), Number(7)}, {true, Number(5), Number(5)}, {true, Text(L"in"), Text(L"in")}},
            {L"I4 7005", L"BSTR echo in"}},
        Row{"DirectIOWithAShortIntegerAndNoText", opos_client::kDirectIO,
            {{false, Number(2), Short(2)}, {true, Number(30), Short(30)}, {true, Text(L""), Empty()}},
            {L"I4 2030", L"BSTR echo "}},
        Row{"CompareFirmwareVersion", opos_client::kCompareFirmwareVersion,
            {{false, Text(L"fw.bin"), Text(L"fw.bin")}, {true, Number(0), Empty()}}, {L"I4 6"}},
        Row{"CompareFirmwareVersionOverAnOldValue", opos_client::kCompareFirmwareVersion,
            {{false, Text(L"firmware.bin"), Text(L"firmware.bin")}, {true, Number(0), Text(L"old")}}, {L"I4 12"}}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A variable whose value cannot become the declared type is refused before the method runs, with
// the argument named, and the variable keeps its value.
TEST(ControlByReferenceRefusalTest, AVariableOfAnotherTypeIsATypeMismatchAndStaysAsItWas) {
    ControlDriver control;
    ASSERT_EQ(control.Open(FakeServiceObjectInstallation::kDevice), OPOS_SUCCESS);
    UniqueVariant data = UniqueVariant::String(L"not a number");
    UniqueVariant text = UniqueVariant::String(L"in");
    VARIANT arguments[3];  // reversed: pString, pData, Command
    arguments[0].vt = VT_BYREF | VT_VARIANT;
    arguments[0].pvarVal = text.Get();
    arguments[1].vt = VT_BYREF | VT_VARIANT;
    arguments[1].pvarVal = data.Get();
    arguments[2].vt = VT_I4;
    arguments[2].lVal = 7;
    DISPPARAMS params{arguments, nullptr, 3, 0};
    UINT argumentError = 99;
    UniqueVariant result;
    EXPECT_EQ(control.Get()->Invoke(opos_client::kDirectIO, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                    result.Put(), nullptr, &argumentError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argumentError, 1u);
    EXPECT_EQ(Describe(*data), L"BSTR not a number");
    EXPECT_EQ(Describe(*text), L"BSTR in");
}

}  // namespace
}  // namespace control_testing
