/*
 * Turns registry script text into a tree of roots, keys and values by recursive descent with one
 * token of lookahead. Advance reads a token into current_, resolving quotes first and %NAME%
 * second; the Parse methods look at current_, consume what they recognise and leave it on the
 * first token after their construct. Failures travel up as false while error_ holds the message,
 * and Run turns them into a result without a script. Nothing here touches the registry.
 */
#include "platform/com/RegistryScript.h"

#include <cctype>

namespace platform::com {

namespace {

// Quoted is kept apart from Word so that keywords and root names are recognised only when
// unquoted.
struct Token {
    enum class Kind { End, Word, Quoted, OpenBrace, CloseBrace, Equals };
    Kind kind = Kind::End;
    std::string text;  // Word and Quoted, replacements already applied
};

// Compares bytes, so it suits the ASCII keywords and names. The casts matter because std::tolower
// is undefined for negative char values, which UTF-8 bytes can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Serves a single Run. It holds a view of the text and a reference to the replacements, so both
// must outlive it; the result owns its strings.
class Parser {
public:
    Parser(std::string_view text, const Replacements& replacements)
        : text_(text), replacements_(replacements) {}

    // Reads roots until the text ends. An empty text is a valid script with no roots.
    RegistryScriptParse Run() {
        RegistryScriptParse result;
        if (!Advance()) return Fail(result);
        while (current_.kind != Token::Kind::End) {
            RegistryRootNode root;
            if (!ParseRoot(root)) return Fail(result);
            result.script.roots.push_back(std::move(root));
        }
        result.ok = true;
        return result;
    }

private:
    // Drops the roots parsed so far, so a caller can't run half a script.
    RegistryScriptParse Fail(RegistryScriptParse& result) {
        result.ok = false;
        result.error = error_;
        result.script = {};
        return result;
    }

    bool Error(const std::string& what) {
        // The first message wins, as it is nearest the cause. It always returns false, so callers
        // can fail with "return Error(...)".
        if (error_.empty()) error_ = what + " at offset " + std::to_string(tokenStart_);
        return false;
    }

    // Reads the next token into current_.
    bool Advance() {
        while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_]))) ++position_;
        // Error reports this byte offset, so unterminated quoted text is reported where its
        // opening quote stands.
        tokenStart_ = position_;
        current_ = Token{};
        if (position_ >= text_.size()) return true;
        const char c = text_[position_];
        // A brace followed by a name character opens a bare name in braces, as class GUIDs are
        // written ({0000...}); otherwise it is a block brace.
        const bool bracedName = c == '{' && position_ + 1 < text_.size() && IsNameCharacter(text_[position_ + 1]);
        if ((c == '{' && !bracedName) || c == '}' || c == '=') {
            current_.kind = c == '{' ? Token::Kind::OpenBrace : c == '}' ? Token::Kind::CloseBrace : Token::Kind::Equals;
            ++position_;
            return true;
        }
        std::string raw;
        if (c == '\'') {
            ++position_;
            for (;;) {
                if (position_ >= text_.size()) return Error("unterminated quoted text");
                const char q = text_[position_++];
                if (q == '\'') {
                    // A doubled quote is one literal quote and reading goes on: 'it''s' gives
                    // it's. A single one ends the text.
                    if (position_ < text_.size() && text_[position_] == '\'') {
                        raw += '\'';
                        ++position_;
                        continue;
                    }
                    break;
                }
                raw += q;
            }
            current_.kind = Token::Kind::Quoted;
        } else if (bracedName) {
            // Takes the opening brace, the name and the closing brace into one word. Because a
            // brace directly before a name character starts such a name, a block brace needs a
            // space before a bare word. White space, '=' or a quote ends the loop early, which the
            // check below reports.
            while (position_ < text_.size()) {
                const char w = text_[position_];
                if (w != '}' && w != '{' && !IsNameCharacter(w)) break;
                raw += w;
                ++position_;
                if (w == '}') break;
            }
            if (raw.back() != '}') return Error("unterminated name in braces");
            current_.kind = Token::Kind::Word;
        } else {
            while (position_ < text_.size() && IsNameCharacter(text_[position_])) raw += text_[position_++];
            current_.kind = Token::Kind::Word;
        }
        return Replace(raw, current_.text);
    }

    // Everything that separates tokens is excluded, so a bare word ends at white space, a brace,
    // '=' or a quote. Names holding any of these must be quoted.
    static bool IsNameCharacter(char c) {
        return !std::isspace(static_cast<unsigned char>(c)) && c != '{' && c != '}' && c != '=' && c != '\'';
    }

    // Works on a finished token, so an inserted value is not split into further tokens. It is not
    // searched for % again either.
    bool Replace(const std::string& raw, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                out += raw[i];
                continue;
            }
            const std::size_t end = raw.find('%', i + 1);
            if (end == std::string::npos) return Error("unterminated %NAME%");
            const std::string name = raw.substr(i + 1, end - i - 1);
            // Continues after the closing percent sign. In 100%% the sign at index 3 finds its
            // partner at 4, the name between them is empty, and the result is 100%.
            i = end;
            if (name.empty()) {
                out += '%';
                continue;
            }
            bool found = false;
            // Names match without regard to case, and the first match wins if a name is listed
            // twice.
            for (const auto& [key, value] : replacements_) {
                if (EqualsIgnoringCase(key, name)) {
                    out += value;
                    found = true;
                    break;
                }
            }
            if (!found) return Error("no value for %" + name + "%");
        }
        return true;
    }

    bool IsWord(std::string_view word) const {
        return current_.kind == Token::Kind::Word && EqualsIgnoringCase(current_.text, word);
    }

    bool ParseRoot(RegistryRootNode& root) {
        if (current_.kind != Token::Kind::Word) return Error("expected a root key");
        // Refers to current_ itself, so it must not be used after the next Advance replaces the
        // token.
        const std::string& name = current_.text;
        if (EqualsIgnoringCase(name, "HKCR") || EqualsIgnoringCase(name, "HKEY_CLASSES_ROOT")) {
            root.root = RegistryRoot::ClassesRoot;
        } else if (EqualsIgnoringCase(name, "HKCU") || EqualsIgnoringCase(name, "HKEY_CURRENT_USER")) {
            root.root = RegistryRoot::CurrentUser;
        } else if (EqualsIgnoringCase(name, "HKLM") || EqualsIgnoringCase(name, "HKEY_LOCAL_MACHINE")) {
            root.root = RegistryRoot::LocalMachine;
        } else if (EqualsIgnoringCase(name, "HKU") || EqualsIgnoringCase(name, "HKEY_USERS")) {
            root.root = RegistryRoot::Users;
        } else {
            return Error("unknown root key '" + name + "'");
        }
        if (!Advance()) return false;
        if (current_.kind != Token::Kind::OpenBrace) return Error("expected '{' after the root key");
        // The keys directly under a root form level 1. No parent is passed, which is how ParseKeys
        // knows that values are not allowed there.
        return Advance() && ParseKeys(root.keys, 1);
    }

    // Reads keys up to and including the closing brace of the enclosing block.
    bool ParseKeys(std::vector<RegistryKeyNode>& keys, int depth, RegistryKeyNode* parent = nullptr) {
        // The block under the root has depth 1, so 32 nested blocks pass and the 33rd fails. The
        // limit also bounds the recursion of code that later walks the parsed tree.
        if (depth > kMaxRegistryScriptDepth) return Error("keys nested too deep");
        for (;;) {
            if (current_.kind == Token::Kind::CloseBrace) return Advance();
            if (current_.kind == Token::Kind::End) return Error("missing '}'");
            // The unquoted word val starts a named value here; a key of that name has to be
            // written 'val'.
            if (IsWord("val")) {
                if (!parent) return Error("'val' outside a key");
                if (!Advance()) return false;
                if (!IsName()) return Error("expected a value name after 'val'");
                std::string name = current_.text;
                if (!Advance()) return false;
                if (current_.kind != Token::Kind::Equals) return Error("expected '=' after the value name");
                RegistryValue value;
                // ParseValue has already moved past the value, so the loop continues with the next
                // entry's first token.
                if (!Advance() || !ParseValue(value)) return false;
                parent->namedValues.emplace_back(std::move(name), std::move(value));
                continue;
            }
            RegistryKeyNode key;
            if (!ParseKey(key, depth)) return false;
            keys.push_back(std::move(key));
        }
    }

    bool IsName() const { return current_.kind == Token::Kind::Word || current_.kind == Token::Kind::Quoted; }

    // Reads an optional flag, the name, an optional default value and an optional block, in that
    // order. It calls ParseKeys for the block, which calls back here for each subkey.
    bool ParseKey(RegistryKeyNode& key, int depth) {
        if (IsWord("NoRemove")) key.flag = RegistryKeyNode::Flag::NoRemove;
        else if (IsWord("ForceRemove")) key.flag = RegistryKeyNode::Flag::ForceRemove;
        else if (IsWord("Delete")) key.flag = RegistryKeyNode::Flag::Delete;
        if (key.flag != RegistryKeyNode::Flag::None && !Advance()) return false;
        if (!IsName()) return Error("expected a key name");
        // An empty name can come from '' or from a replacement with an empty value. It is refused
        // because the registry functions take an empty subkey name to mean the parent key itself.
        if (current_.text.empty()) return Error("empty key name");
        key.name = current_.text;
        if (!Advance()) return false;
        // Without '=' the default value stays unset, which differs from s '' setting it to an
        // empty text.
        if (current_.kind == Token::Kind::Equals) {
            RegistryValue value;
            if (!Advance() || !ParseValue(value)) return false;
            key.defaultValue = std::move(value);
        }
        if (current_.kind == Token::Kind::OpenBrace) {
            // Passing this key as parent lets val entries in the block attach to it.
            return Advance() && ParseKeys(key.subkeys, depth + 1, &key);
        }
        return true;
    }

    // "s 'text'" or "d 'number'" (the number decimal, or hexadecimal after 0x).
    bool ParseValue(RegistryValue& value) {
        if (IsWord("s")) {
            value.type = RegistryValue::Type::String;
        } else if (IsWord("d")) {
            value.type = RegistryValue::Type::Dword;
        } else {
            return Error("expected a value type (s or d)");
        }
        if (!Advance()) return false;
        if (!IsName()) return Error("expected the value's data");
        // Text is taken as it is and may be empty, while a number must parse completely.
        if (value.type == RegistryValue::Type::String) {
            value.text = current_.text;
        } else if (!ParseNumber(current_.text, value.number)) {
            return Error("'" + current_.text + "' is not a 32-bit number");
        }
        return Advance();
    }

    // Accepts digits only, with no sign or spaces, and leaves out unchanged on failure. A bare 0x
    // is too short for the hexadecimal branch and fails at the x.
    static bool ParseNumber(const std::string& text, uint32_t& out) {
        std::size_t i = 0;
        unsigned base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            i = 2;
        }
        if (i >= text.size()) return false;
        uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const int c = std::tolower(static_cast<unsigned char>(text[i]));
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else return false;
            value = value * base + digit;
            // Checked after each digit, so the 64-bit value can't overflow itself. 4294967295
            // passes; for 4294967296 the last step gives 429496729 * 10 + 6, one above the limit.
            // 0x1F gives 1 * 16 + 15 = 31.
            if (value > 0xFFFFFFFFull) return false;
        }
        out = static_cast<uint32_t>(value);
        return true;
    }

    std::string_view text_;
    const Replacements& replacements_;
    std::size_t position_ = 0;
    std::size_t tokenStart_ = 0;
    Token current_;
    std::string error_;
};

}  // namespace

// The parser is a temporary, so calls share no state.
RegistryScriptParse ParseRegistryScript(std::string_view text, const Replacements& replacements) {
    return Parser(text, replacements).Run();
}

}  // namespace platform::com
