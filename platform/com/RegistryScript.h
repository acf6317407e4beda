// Registry scripts in the .rgs form, as COM servers carry them in REGISTRY resources:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove '%CLSID%' = s 'Some Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// A key is a bare word, a bare name in braces ({GUID}) or a quoted text ('' inside quotes is one
// quote), optionally preceded by
// NoRemove (kept at unregistration), ForceRemove (deleted with all its content before it is
// written, and at unregistration) or Delete (deleted at registration). "= s 'text'" or
// "= d 'number'" gives its default value, "val Name = s 'text'" a named value, and braces its
// subkeys. %NAME% is replaced by the value given for NAME (%% is one %), after quoting has been
// resolved, so a value that holds a quote cannot change the script's structure.
// Parsing is portable; running a script is Registrar's job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::com {

// Replacement values by name (without the percent signs). Texts are UTF-8.
using Replacements = std::vector<std::pair<std::string, std::string>>;

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

struct RegistryValue {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::string text;     // String
    uint32_t number = 0;  // Dword
};

struct RegistryKeyNode {
    enum class Flag { None, NoRemove, ForceRemove, Delete };
    std::string name;
    Flag flag = Flag::None;
    std::optional<RegistryValue> defaultValue;
    std::vector<std::pair<std::string, RegistryValue>> namedValues;
    std::vector<RegistryKeyNode> subkeys;
};

struct RegistryRootNode {
    RegistryRoot root = RegistryRoot::ClassesRoot;
    std::vector<RegistryKeyNode> keys;
};

struct RegistryScript {
    std::vector<RegistryRootNode> roots;
};

struct RegistryScriptParse {
    bool ok = false;
    std::string error;  // what is wrong, and near which token; empty when ok
    RegistryScript script;
};

// Keys may nest this deep and no deeper; deeper scripts are rejected rather than recursed into.
constexpr int kMaxRegistryScriptDepth = 32;

RegistryScriptParse ParseRegistryScript(std::string_view text, const Replacements& replacements);

}  // namespace platform::com
