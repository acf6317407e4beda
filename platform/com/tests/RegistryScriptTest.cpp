/*
 * Checks the parser that turns registry script text into a tree of roots, keys and values, without
 * touching the registry. Valid scripts are compared node by node with the expected tree. Broken
 * ones must give a reason and no tree, and nesting is tested on both sides of the depth limit.
 */
#include "platform/com/RegistryScript.h"

#include <gtest/gtest.h>

namespace platform::com {
namespace {

// The values contain a quote and braces, which mean something in a script, so the tests can show
// that replaced text is not parsed again.
const Replacements kReplacements = {{"MODULE", "C:\\Program Files\\Kit\\My'Server.dll"},
                                    {"APPID", "{C721D270-0D0A-419F-A0FE-99D858F4E801}"}};

TEST(RegistryScriptTest, ParsesAServerScriptIntoKeysFlagsAndValues) {
    const char* text = R"(
HKCR
{
    Some.Prog.1 = s 'Some Class'
    {
        CLSID = s '{11111111-2222-3333-4444-555555555555}'
    }
    NoRemove CLSID
    {
        ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Some Class'
        {
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
                val Count = d '0x10'
            }
        }
    }
    Delete Old.Prog
}
HKLM { Software { Morvantix { val Number = d 42 } } }
)";
    const RegistryScriptParse parse = ParseRegistryScript(text, kReplacements);
    // Stops the test here if parsing failed, since the code below indexes into the tree; the
    // parser's reason is printed.
    ASSERT_TRUE(parse.ok) << parse.error;
    ASSERT_EQ(parse.script.roots.size(), 2u);
    const RegistryRootNode& classes = parse.script.roots[0];
    EXPECT_EQ(classes.root, RegistryRoot::ClassesRoot);
    // Asserted and not just expected: a shorter list would make the indexing below run out of
    // range.
    ASSERT_EQ(classes.keys.size(), 3u);

    const RegistryKeyNode& progId = classes.keys[0];
    EXPECT_EQ(progId.name, "Some.Prog.1");
    EXPECT_EQ(progId.flag, RegistryKeyNode::Flag::None);
    ASSERT_TRUE(progId.defaultValue);
    EXPECT_EQ(progId.defaultValue->text, "Some Class");
    ASSERT_EQ(progId.subkeys.size(), 1u);
    // The key's type is not checked, only its text: braces inside quotes come through unchanged.
    EXPECT_EQ(progId.subkeys[0].defaultValue->text, "{11111111-2222-3333-4444-555555555555}");

    const RegistryKeyNode& clsidRoot = classes.keys[1];
    EXPECT_EQ(clsidRoot.flag, RegistryKeyNode::Flag::NoRemove);
    EXPECT_FALSE(clsidRoot.defaultValue);
    const RegistryKeyNode& clsid = clsidRoot.subkeys.at(0);
    // An unquoted name may itself start with a brace. The parser has to tell such a name from the
    // start of a block.
    EXPECT_EQ(clsid.name, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(clsid.flag, RegistryKeyNode::Flag::ForceRemove);
    ASSERT_EQ(clsid.subkeys.size(), 2u);
    // The quotes are not part of the name, and the key has neither a value nor a block.
    EXPECT_EQ(clsid.subkeys[0].name, "Programmable");
    EXPECT_FALSE(clsid.subkeys[0].defaultValue);
    const RegistryKeyNode& server = clsid.subkeys[1];
    // The quote inside the replacement did not end the quoted value early.
    EXPECT_EQ(server.defaultValue->text, "C:\\Program Files\\Kit\\My'Server.dll");
    ASSERT_EQ(server.namedValues.size(), 2u);
    // Named values keep the order of the script, each as a pair of name and value.
    EXPECT_EQ(server.namedValues[0].first, "ThreadingModel");
    EXPECT_EQ(server.namedValues[0].second.text, "Apartment");
    EXPECT_EQ(server.namedValues[1].second.type, RegistryValue::Type::Dword);
    // '0x10' is read as hexadecimal, giving 16. The number 42 further down has no quotes and is
    // decimal, so both spellings are accepted.
    EXPECT_EQ(server.namedValues[1].second.number, 16u);

    EXPECT_EQ(classes.keys[2].flag, RegistryKeyNode::Flag::Delete);
    EXPECT_EQ(parse.script.roots[1].root, RegistryRoot::LocalMachine);
    // keys[0] is Software and its subkeys[0] is Morvantix, the key that holds Number.
    EXPECT_EQ(parse.script.roots[1].keys[0].subkeys[0].namedValues[0].second.number, 42u);
}

TEST(RegistryScriptTest, ReplacementsAndQuotesKeepTheirText) {
    // Inside quotes a doubled quote stands for one quote and %% for one percent sign. %module%
    // finds MODULE, so replacement names are matched without regard to case.
    const RegistryScriptParse parse =
        ParseRegistryScript("HKCR { 'It''s %APPID%' = s '100%% of %module%' }", kReplacements);
    ASSERT_TRUE(parse.ok) << parse.error;
    const RegistryKeyNode& key = parse.script.roots[0].keys[0];
    EXPECT_EQ(key.name, "It's {C721D270-0D0A-419F-A0FE-99D858F4E801}");
    // A replacement holding a quote is data, not script: the value ends where the script says.
    EXPECT_EQ(key.defaultValue->text, "100% of C:\\Program Files\\Kit\\My'Server.dll");
}

TEST(RegistryScriptTest, AnEmptyScriptHasNoRoots) {
    // Spaces, line ends and tabs alone make a valid script, so nothing to do is not an error.
    const RegistryScriptParse parse = ParseRegistryScript(" \r\n\t", {});
    ASSERT_TRUE(parse.ok);
    EXPECT_TRUE(parse.script.roots.empty());
}

class BrokenRegistryScriptTest : public testing::TestWithParam<const char*> {};

TEST_P(BrokenRegistryScriptTest, IsRejectedWithAReason) {
    const RegistryScriptParse parse = ParseRegistryScript(GetParam(), kReplacements);
    EXPECT_FALSE(parse.ok);
    EXPECT_FALSE(parse.error.empty());
    // No partial tree may come back, even where complete keys precede the mistake, as B does in
    // "HKCR { A { B }".
    EXPECT_TRUE(parse.script.roots.empty());
}

// Each script is meant to contain a single mistake. 4294967296 is 2 to the power of 32, one more
// than a 32-bit value can hold, and '12x' shows that digits followed by other text are not cut
// short to 12.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenRegistryScriptTest,
                         testing::Values("HKXX { A }",                      // unknown root
                                         "HKCR A",                          // no block
                                         "HKCR { A",                        // unclosed block
                                         "HKCR { A { B }",                  // unclosed inner block
                                         "HKCR { 'A }",                     // unterminated quote
                                         "HKCR { A = x 'y' }",              // unknown value type
                                         "HKCR { A = s }",                  // value without data
                                         "HKCR { A = d '12x' }",            // not a number
                                         "HKCR { A = d '4294967296' }",     // beyond 32 bits
                                         "HKCR { A = d '0x' }",             // no digits
                                         "HKCR { val A = s 'b' }",          // value outside a key
                                         "HKCR { A { val = s 'b' } }",      // value without a name
                                         "HKCR { A { val B s 'c' } }",      // value without '='
                                         "HKCR { '' }",                     // empty key name
                                         "HKCR { NoRemove }",               // flag without a key
                                         "HKCR { %UNKNOWN% }",              // no such replacement
                                         "HKCR { %MODULE }",                // unterminated replacement
                                         "HKCR { = s 'a' }",                // value without a key
                                         "HKCR { {A = s 'b' }",             // unclosed braced name
                                         "}"));                             // stray brace

TEST(RegistryScriptTest, NestingBeyondTheLimitIsRejectedNotRecursed) {
    // Ten thousand nested blocks could exhaust the stack of a recursive parser, so the depth has
    // to be refused on the way down.
    std::string deep = "HKCR ";
    for (int i = 0; i < 10000; ++i) deep += "{ K ";
    const RegistryScriptParse parse = ParseRegistryScript(deep, {});
    EXPECT_FALSE(parse.ok);

    std::string allowed = "HKCR {";
    // Counts from 1 because the root's own brace is the first level. With a limit of 3 the text
    // would be "HKCR { K { K {" followed by three closing braces, exactly the deepest nesting
    // allowed.
    for (int i = 1; i < kMaxRegistryScriptDepth; ++i) allowed += " K {";
    allowed += std::string(static_cast<std::size_t>(kMaxRegistryScriptDepth), '}');
    EXPECT_TRUE(ParseRegistryScript(allowed, {}).ok) << ParseRegistryScript(allowed, {}).error;
}

}  // namespace
}  // namespace platform::com
